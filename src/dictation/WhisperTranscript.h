#pragma once

#include "model/TranscriptionSegment.h"

#include <QList>
#include <QString>

// What one recognition gives: the filtered full text and the segments in recognition order.
struct WhisperTranscript {
    QString text;
    QList<TranscriptionSegment> segments;
    // The language recognised in: the one asked for, or the one whisper.cpp detected ("en", …).
    QString language;
};
