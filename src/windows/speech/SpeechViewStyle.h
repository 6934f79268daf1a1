#pragma once

#include "speech/SystemTTSEngine.h"
#include "windows/common/WindowPalette.h"

#include <QColor>

#include <optional>

class QLabel;
class QString;
class QTextDocument;

// Secondary text of the speech window and settings tab: the window text colour faded, optionally
// in a smaller font, so it follows light and dark themes.
namespace SpeechViewStyle {

inline const QColor kRed(0xd0, 0x34, 0x2c);
inline const QColor& kGreen = WindowPalette::kGreen;

void secondary(QLabel* label, double fontScale = 1.0);
// Text in `color` (errors in kRed, success in kGreen).
void coloured(QLabel* label, const QColor& color);

// Clears the document's shading, then shades the word being heard (yellow, 30 %) in `document`,
// whose plain text is `text`. A range that does not fall on whole characters of the text shades
// nothing.
void shadeSpokenRange(QTextDocument* document, const QString& text, const std::optional<SpokenRange>& range);

}  // namespace SpeechViewStyle
