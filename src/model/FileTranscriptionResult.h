#pragma once

#include "model/TranscriptionSegment.h"

#include <QList>
#include <QString>

#include <optional>

// The result of one transcribed file, made whole by the coordinator and never changed afterwards.
struct FileTranscriptionResult {
    QString text;
    qint64 wordCount = 0;
    qint64 characterCount = 0;
    double processingDuration = 0.0;  // seconds
    std::optional<QString> language;  // code, when known
    std::optional<QList<TranscriptionSegment>> segments;

    friend bool operator==(const FileTranscriptionResult&, const FileTranscriptionResult&) = default;
};
