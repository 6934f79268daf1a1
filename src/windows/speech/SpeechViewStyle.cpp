#include "windows/speech/SpeechViewStyle.h"

#include "windows/common/SpokenWordShade.h"

#include <QLabel>

namespace SpeechViewStyle {

void secondary(QLabel* label, double fontScale)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, WindowPalette::secondaryText(palette));
    label->setPalette(palette);
    if (fontScale != 1.0) {
        QFont font = label->font();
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

void shadeSpokenRange(QTextDocument* document, const QString& text, const std::optional<SpokenRange>& range)
{
    SpokenWordShade::apply(document, text, range ? range->location : -1, range ? range->length : 0);
}

}  // namespace SpeechViewStyle
