#include "app/PanelText.h"

#include "base/TextCounts.h"

#include <QStringList>

namespace {

QString cssColor(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF(), 0, 'f', 3);
}

}  // namespace

QString PanelText::maskedPendingText(const QString& pending)
{
    QStringList runs;
    for (const QString& word : pending.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        runs.append(QString(characterCount(word), QChar(0x2588)));
    return runs.join(QLatin1Char(' '));
}

PanelText PanelText::compose(const QString& confirmed, const QString& pending)
{
    PanelText text;
    text.confirmed = confirmed;
    if (!confirmed.isEmpty() && !pending.isEmpty()) text.separator = QStringLiteral(" ");
    if (!pending.isEmpty()) text.maskedPending = maskedPendingText(pending);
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
