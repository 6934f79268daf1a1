#pragma once

class QLabel;

// Secondary text in the menu and the launcher: a smaller font and the window text colour faded,
// so it reads as belonging to the theme rather than as a fixed grey.
namespace LabelStyle {

void fade(QLabel* label, double sizeFactor, double opacity);

}  // namespace LabelStyle
