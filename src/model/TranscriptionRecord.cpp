/*
 * Turns a history entry into a JSON object and back. Reading first checks that the four required
 * members are there, then that each one parses, and gives no record if either step fails. The two
 * timestamp helpers are not exact inverses: the parser keeps fractions of a second, the writer
 * drops them.
 */
#include "model/TranscriptionRecord.h"

#include "model/JsonFields.h"
#include "model/UuidText.h"

#include <QRegularExpression>

namespace {

QString timestampText(const QDateTime& timestamp)
{
    // The quoted Z is literal text, so without toUTC() a local time would be stored as if it were
    // UTC. A time of 14:05:09.750 is written as 14:05:09Z, and the record read back no longer
    // compares equal.
    return timestamp.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// An internet date-time: "2025-03-01T14:05:09Z", or with an offset "+02:00"; fractions of a second
// are accepted and kept.
std::optional<QDateTime> parseTimestamp(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d+)?(Z|[+-](\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    int milliseconds = 0;
    // The captured group includes the dot, so ".25" reads as 0.25 and gives 250 ms. ".9996" would
    // round to 1000, which QTime rejects; the cap at 999 keeps such an entry.
    if (const QString fraction = match.captured(7); !fraction.isEmpty())
        milliseconds = qMin(999, qRound(fraction.toDouble() * 1000.0));
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The pattern checks only digits and layout; month 13, 30 February or second 60 are caught
    // here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    int offsetSeconds = 0;
    if (match.captured(8) != QLatin1String("Z")) {
        if (number(9) > 23 || number(10) > 59) return std::nullopt;
        // The sign covers hours and minutes together: "-03:30" gives -12600. Subtracting the
        // offset below yields UTC, so 16:05:09+02:00 becomes 14:05:09Z.
        offsetSeconds = (number(9) * 3600 + number(10) * 60) * (match.captured(8).startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

}  // namespace

QJsonObject TranscriptionRecord::toJson() const
{
    QJsonObject object{
        {QLatin1String("id"), UuidText::format(id)},
        {QLatin1String("text"), text},
        {QLatin1String("timestamp"), timestampText(timestamp)},
        {QLatin1String("source"), toString(source)},
    };
    if (language) object.insert(QLatin1String("language"), *language);
    if (fileName) object.insert(QLatin1String("fileName"), *fileName);
    if (incomplete) object.insert(QLatin1String("incomplete"), true);
    return object;
}

std::optional<TranscriptionRecord> TranscriptionRecord::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> idText = JsonFields::string(object, QLatin1String("id"));
    const std::optional<QString> text = JsonFields::string(object, QLatin1String("text"));
    const std::optional<QString> timestampValue = JsonFields::string(object, QLatin1String("timestamp"));
    const std::optional<QString> sourceText = JsonFields::string(object, QLatin1String("source"));
    if (!idText || !text || !timestampValue || !sourceText) return std::nullopt;

    const std::optional<QUuid> id = UuidText::parse(*idText);
    const std::optional<QDateTime> timestamp = parseTimestamp(*timestampValue);
    const std::optional<TranscriptionSource> source = fromString<TranscriptionSource>(*sourceText);
    if (!id || !timestamp || !source) return std::nullopt;

    std::optional<QString> language;
    const QJsonValue languageValue = object.value(QLatin1String("language"));
    // Unlike the file name, a language of the wrong kind rejects the whole entry.
    if (languageValue.isString()) language = languageValue.toString();
    else if (!languageValue.isUndefined() && !languageValue.isNull()) return std::nullopt;

    // Only shown beside the entry: a value of another kind loses the name, never the entry.
    std::optional<QString> fileName = JsonFields::string(object, QLatin1String("fileName"));
    // Anything there but false counts: recognising a whole text once more costs time, taking a
    // part for the whole would remove the recording that holds the rest.
    const QJsonValue incompleteValue = object.value(QLatin1String("incomplete"));
    const bool incomplete = !incompleteValue.isUndefined() && !incompleteValue.isNull() && incompleteValue != QJsonValue(false);

    // Filled by position: the order must follow the struct's fields, where language comes before
    // source.
    return TranscriptionRecord{*id, *text, *timestamp, language, *source, fileName, incomplete};
}
