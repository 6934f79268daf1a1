/*
 * Colours a label through its palette instead of a style sheet, for faded secondary text and for
 * status text.
 */
#include "windows/speech/SpeechViewStyle.h"


#include <QLabel>

namespace SpeechViewStyle {

void secondary(QLabel* label, double fontScale)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, WindowPalette::secondaryText(palette));
    label->setPalette(palette);
    if (fontScale != 1.0) {
        QFont font = label->font();
        // Multiplies the current size, so a second call on the same label shrinks it again.
        font.setPointSizeF(font.pointSizeF() * fontScale);
        label->setFont(font);
    }
}

void coloured(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace SpeechViewStyle
