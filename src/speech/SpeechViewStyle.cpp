/*
 * Restyles a label in place from its current palette and font.
 */
#include "speech/SpeechViewStyle.h"

#include <QLabel>

namespace SpeechViewStyle {

void secondary(QLabel* label, double fontScale)
{
    QPalette palette = label->palette();
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.65f);
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
    if (fontScale != 1.0) {
        QFont font = label->font();
        // The scale multiplies the label's current size, so calling twice with 0.9 leaves 0.81 of
        // it.
        font.setPointSizeF(font.pointSizeF() * fontScale);
        label->setFont(font);
    }
}

}  // namespace SpeechViewStyle
