#include "app/PanelText.h"

#include "base/TextCounts.h"

#include <QStringList>

#include <algorithm>

namespace {

QString cssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF(), 0, 'f', 3);
}

// The last `length` UTF-16 units of `text` or fewer: from just after a blank when there is one in
// the first few characters kept, and never from inside a surrogate pair.
QString tail(const QString& text, qsizetype length)
{
    if (text.size() <= length) return text;
    if (length <= 0) return {};
    constexpr qsizetype kWordSearch = 64;
    qsizetype from = text.size() - length;
    const qsizetype blank = text.indexOf(QLatin1Char(' '), from);
    if (blank >= 0 && blank < from + kWordSearch) from = blank + 1;
    else if (text.at(from).isLowSurrogate()) ++from;
    return text.mid(from);
}

}  // namespace

QString PanelText::maskedPendingText(const QString& pending)
{
    QStringList runs;
    for (const QString& word : pending.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        runs.append(QString(characterCount(word), QChar(0x2588)));
    return runs.join(QLatin1Char(' '));
}

PanelText PanelText::compose(const QString& confirmed, const QString& pending, qsizetype shown)
{
    PanelText text;
    // A masked word has no more characters than the word, so the pending text's tail masks to at
    // most `shown`; the confirmed text gets what is left.
    const QString pendingTail = tail(pending, shown);
    if (!pending.isEmpty()) text.maskedPending = maskedPendingText(pendingTail);
    if (!confirmed.isEmpty() && !pending.isEmpty()) text.separator = QStringLiteral(" ");
    const qsizetype room = std::max<qsizetype>(0, shown - text.maskedPending.size() - text.separator.size());
    text.confirmed = tail(confirmed, room);
    text.cutBefore = pendingTail.size() < pending.size() || text.confirmed.size() < confirmed.size();
    if (text.confirmed.isEmpty()) text.separator.clear();
    return text;
}

QString PanelText::toHtml(const QColor& primary, const QColor& secondary) const
{
    QColor faded = secondary;
    faded.setAlphaF(secondary.alphaF() * 0.25);
    QString html = QStringLiteral("<p style=\"margin:0; line-height:122%; white-space:pre-wrap\">");
    if (!confirmed.isEmpty())
        html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(cssColor(primary), confirmed.toHtmlEscaped());
    html += separator;
    if (!maskedPending.isEmpty())
        html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(cssColor(faded), maskedPending);
    return html + QStringLiteral("</p>");
}
