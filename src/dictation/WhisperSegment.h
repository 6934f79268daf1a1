#pragma once

#include <QString>

// One recognised stretch of speech: trimmed text (never empty) with its start and end in seconds.
struct WhisperSegment {
    QString text;
    double startTime = 0.0;
    double endTime = 0.0;

    friend bool operator==(const WhisperSegment&, const WhisperSegment&) = default;
};
