#include "windows/speech/SpeechViewStyle.h"

#include <QLabel>
#include <QTextCursor>
#include <QTextDocument>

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
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
    if (!range || range->location < 0 || range->length < 0) return;
    const qsizetype end = static_cast<qsizetype>(range->location) + range->length;
    if (end > text.size()) return;
    if (range->location < text.size() && text.at(range->location).isLowSurrogate()) return;
    if (end < text.size() && text.at(end).isLowSurrogate()) return;
    QTextCursor word(document);
    word.setPosition(range->location);
    word.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    QTextCharFormat shade;
    QColor yellow(Qt::yellow);
    yellow.setAlphaF(0.3f);
    shade.setBackground(yellow);
    word.setCharFormat(shade);
}

}  // namespace SpeechViewStyle
