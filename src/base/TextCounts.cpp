/*
 * Counts a text's words by splitting at blanks and its characters by stepping through grapheme
 * boundaries.
 */
#include "base/TextCounts.h"

#include <QStringList>
#include <QTextBoundaryFinder>

qsizetype wordCount(const QString& text)
{
    // Doubled or outer blanks leave empty parts, which are not counted.
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}
