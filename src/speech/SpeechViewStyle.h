#pragma once

class QLabel;

// Secondary text of the speech window and settings tab: the window text colour faded, optionally
// in a smaller font, so it follows light and dark themes.
namespace SpeechViewStyle {

void secondary(QLabel* label, double fontScale = 1.0);

}  // namespace SpeechViewStyle
