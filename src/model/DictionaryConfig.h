#pragma once

#include "model/DictionaryEntry.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

// The user dictionary: terms handed to the recogniser as a hint (order kept, duplicates allowed)
// and replacements applied to recognised text.
struct DictionaryConfig {
    QStringList promptTerms;
    QList<DictionaryEntry> replacements;

    static DictionaryConfig empty() { return {}; }

    // {"promptTerms":[…],"replacements":[{"id":"…","from":"…","to":"…"}]}, the form used inside
    // settings.json and by the dictionary's own export file.
    QJsonObject toJson() const;
    // Strict: both arrays, every term a string, every replacement with a UUID id, from and to.
    static std::optional<DictionaryConfig> fromJson(const QJsonValue& value);
    // Forgiving, for the settings file: keeps every term and replacement that reads, so that one
    // damaged entry does not cost the user the rest. A missing array is empty; an array that lost
    // something (or is no array) is named in `unreadable` as "promptTerms" or "replacements".
    static DictionaryConfig fromJsonKeepingWhatReads(const QJsonObject& object, QStringList& unreadable);

    friend bool operator==(const DictionaryConfig&, const DictionaryConfig&) = default;
};
