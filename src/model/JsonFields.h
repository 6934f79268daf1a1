#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict reading of JSON members, and writing of 32-bit floats in their shortest form. Each reader
// gives none when the member is missing or holds a value of another kind or outside the field's
// range, so a record decoder can fail as a whole.
namespace JsonFields {

std::optional<qint64> int64(const QJsonObject& object, QLatin1StringView key);  // whole numbers only
std::optional<double> float64(const QJsonObject& object, QLatin1StringView key);  // finite
std::optional<float> float32(const QJsonObject& object, QLatin1StringView key);  // rounds to a finite float
std::optional<bool> boolean(const QJsonObject& object, QLatin1StringView key);
std::optional<QString> string(const QJsonObject& object, QLatin1StringView key);

// The value to store for a 32-bit float so that the writer emits the shortest decimal that reads
// back to the same float (0.3f is written as 0.3, not as 0.30000001192092896). None for NaN and
// infinities, which JSON can't hold.
std::optional<QJsonValue> float32Value(float value);
std::optional<QJsonValue> float64Value(double value);

}  // namespace JsonFields
