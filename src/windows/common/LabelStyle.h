#pragma once

class QLabel;

// Secondary text in the menu, the launcher and the windows: a smaller font and the window text
// colour faded (WindowPalette's levels), so it reads as belonging to the theme rather than as a
// fixed grey.
namespace LabelStyle {

void fade(QLabel* label, double sizeFactor, double opacity);

}  // namespace LabelStyle
