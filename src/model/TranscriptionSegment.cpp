/*
 * Renders timed segments as plain text, one line each in list order.
 */
#include "model/TranscriptionSegment.h"

#include "model/ClockText.h"

#include <QStringList>

QString timedLines(const QList<TranscriptionSegment>& segments)
{
    QStringList lines;
    lines.reserve(segments.size());
    for (const TranscriptionSegment& segment : segments) {
        // A single arg() call fills all three places at once, so a "%1" within the spoken text
        // stays untouched.
        lines.append(QStringLiteral("[%1 - %2] %3")
                         .arg(ClockText::format(segment.startTime), ClockText::format(segment.endTime), segment.text));
    }
    return lines.join(QLatin1Char('\n'));
}
