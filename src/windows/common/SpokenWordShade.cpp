/*
 * Marks one range of a document by rewriting character formats: each call first resets the whole
 * document, which removes the previous shade and any other character formatting with it.
 */
#include "windows/common/SpokenWordShade.h"

#include <QString>
#include <QTextCursor>
#include <QTextDocument>

namespace SpokenWordShade {

QColor colour()
{
    QColor yellow(Qt::yellow);
    yellow.setAlphaF(0.3f);
    return yellow;
}

void apply(QTextDocument* document, const QString& text, int start, int length)
{
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
    if (start < 0 || length < 0) return;
    // Widened before adding, so a large start plus length does not overflow int where qsizetype is
    // 64 bits.
    const qsizetype end = static_cast<qsizetype>(start) + length;
    if (end > text.size()) return;
    // A low surrogate at either edge means that the range would split a pair, shading half a
    // character.
    if (start < text.size() && text.at(start).isLowSurrogate()) return;
    if (end < text.size() && text.at(end).isLowSurrogate()) return;
    QTextCursor word(document);
    word.setPosition(start);
    word.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    QTextCharFormat shade;
    shade.setBackground(colour());
    word.setCharFormat(shade);
}

}  // namespace SpokenWordShade
