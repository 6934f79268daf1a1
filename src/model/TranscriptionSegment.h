#pragma once

#include <QList>
#include <QString>

// One timed piece of a file's result; times in seconds from the start of the media.
struct TranscriptionSegment {
    QString text;
    double startTime = 0.0;
    double endTime = 0.0;

    friend bool operator==(const TranscriptionSegment&, const TranscriptionSegment&) = default;
};

// "[start - end] text" per segment, joined by line feeds, no line feed after the last.
QString timedLines(const QList<TranscriptionSegment>& segments);
