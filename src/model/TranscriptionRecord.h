#pragma once

#include "model/TranscriptionSource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One history entry. Equal when all fields are.
struct TranscriptionRecord {
    QUuid id;
    QString text;                     // trimmed
    QDateTime timestamp;              // when it was added (UTC)
    std::optional<QString> language;  // the recognition language code; none for automatic detection
    TranscriptionSource source = TranscriptionSource::Microphone;
    std::optional<QString> fileName;  // the transcribed file's name; none for dictations
    // The text is the live text of a dictation a quit cut short: the recording kept with this
    // record's id holds the rest, and a later start puts its whole text here.
    bool incomplete = false;

    // {"id":"<UPPER-CASE UUID>","text":…,"timestamp":"YYYY-MM-DDTHH:MM:SSZ","language":…,"source":…};
    // "language" and "fileName" are left out when there is none, "incomplete" when false, and
    // fractions of a second are not written.
    QJsonObject toJson() const;
    // "id", "text", "timestamp" and "source" are required; "language" may be missing or null;
    // "fileName" counts only as a string; "incomplete" as anything but false or null.
    // Members in any order; unknown members are ignored.
    static std::optional<TranscriptionRecord> fromJson(const QJsonValue& value);

    friend bool operator==(const TranscriptionRecord&, const TranscriptionRecord&) = default;
};
