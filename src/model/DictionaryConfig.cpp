/*
 * Converts the dictionary's prompt terms and replacements to JSON and back. Both readers share
 * readArray(), which appends the items that parse and tells whether all of them did. fromJson()
 * turns any failure into no result, while fromJsonKeepingWhatReads() keeps the good items and
 * names the damaged arrays.
 */
#include "model/DictionaryConfig.h"

#include "model/JsonFields.h"
#include "model/UuidText.h"

#include <QJsonArray>

QJsonObject DictionaryConfig::toJson() const
{
    QJsonArray entries;
    for (const DictionaryEntry& entry : replacements) {
        entries.append(QJsonObject{{QLatin1String("id"), UuidText::format(entry.id)},
                                   {QLatin1String("from"), entry.from},
                                   {QLatin1String("to"), entry.to}});
    }
    return {{QLatin1String("promptTerms"), QJsonArray::fromStringList(promptTerms)},
            {QLatin1String("replacements"), entries}};
}

namespace {

// All or nothing: an entry with a missing field or an id that does not parse is rejected whole.
std::optional<DictionaryEntry> entryFromJson(const QJsonValue& item)
{
    if (!item.isObject()) return std::nullopt;
    const QJsonObject entry = item.toObject();
    const std::optional<QString> idText = JsonFields::string(entry, QLatin1String("id"));
    const std::optional<QString> from = JsonFields::string(entry, QLatin1String("from"));
    const std::optional<QString> to = JsonFields::string(entry, QLatin1String("to"));
    if (!idText || !from || !to) return std::nullopt;
    const std::optional<QUuid> id = UuidText::parse(*idText);
    if (!id) return std::nullopt;
    return DictionaryEntry{*id, *from, *to};
}

// Appends what reads of the array `key` of `object`; false when anything there could not be read.
template <typename T, typename Read>
bool readArray(const QJsonObject& object, QLatin1StringView key, QList<T>& into, Read read)
{
    const QJsonValue array = object.value(key);
    // An absent key counts as an empty array read in full. A key set to null is not absent and
    // fails the next check.
    if (array.isUndefined()) return true;
    if (!array.isArray()) return false;
    bool complete = true;
    for (const QJsonValue item : array.toArray()) {
        // A bad item does not end the loop: ["a", 5, "b"] appends "a" and "b" and returns false.
        if (std::optional<T> value = read(item)) into.append(std::move(*value));
        else complete = false;
    }
    return complete;
}

std::optional<QString> termFromJson(const QJsonValue& item)
{
    // The type is checked first because toString() gives an empty string for a number, which would
    // pass as a term.
    return item.isString() ? std::optional<QString>(item.toString()) : std::nullopt;
}

}  // namespace

std::optional<DictionaryConfig> DictionaryConfig::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QLatin1StringView terms("promptTerms"), entries("replacements");
    // Stricter than readArray(): a missing key is refused here too.
    if (!object.value(terms).isArray() || !object.value(entries).isArray()) return std::nullopt;

    DictionaryConfig config;
    if (!readArray(object, terms, config.promptTerms, termFromJson)) return std::nullopt;
    if (!readArray(object, entries, config.replacements, entryFromJson)) return std::nullopt;
    return config;
}

DictionaryConfig DictionaryConfig::fromJsonKeepingWhatReads(const QJsonObject& object, QStringList& unreadable)
{
    DictionaryConfig config;
    const QLatin1StringView terms("promptTerms"), entries("replacements");
    // The key is added once, however many of its items failed; names already in the caller's list
    // stay.
    if (!readArray(object, terms, config.promptTerms, termFromJson)) unreadable.append(terms);
    if (!readArray(object, entries, config.replacements, entryFromJson)) unreadable.append(entries);
    return config;
}
