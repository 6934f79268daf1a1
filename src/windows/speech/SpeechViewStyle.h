#pragma once

#include "windows/common/WindowPalette.h"

#include <QColor>

class QLabel;

// Secondary text of the speech window and settings tab: the window text colour faded, optionally
// in a smaller font, so it follows light and dark themes.
namespace SpeechViewStyle {

inline const QColor kRed(0xd0, 0x34, 0x2c);
inline const QColor& kGreen = WindowPalette::kGreen;

void secondary(QLabel* label, double fontScale = 1.0);
// Text in `color` (errors in kRed, success in kGreen).
void coloured(QLabel* label, const QColor& color);

}  // namespace SpeechViewStyle
