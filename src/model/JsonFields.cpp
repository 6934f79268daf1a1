#include "model/JsonFields.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace JsonFields {

std::optional<qint64> int64(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) return std::nullopt;
    // toInteger() falls back to its default for fractions and values beyond 64 bits; two
    // different defaults tell that apart from a stored value equal to one of them.
    const qint64 first = value.toInteger(0);
    if (first != 0) return first;
    if (value.toInteger(1) != 0) return std::nullopt;
    return 0;
}

std::optional<double> float64(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble())) return std::nullopt;
    return value.toDouble();
}

std::optional<float> float32(const QJsonObject& object, QLatin1StringView key)
{
    const std::optional<double> wide = float64(object, key);
    // Anything that rounds to a finite float fits; the shortest text of the largest float
    // (3.4028235e+38) is itself slightly above it. 0x1.ffffffp127 is where rounding reaches infinity.
    if (!wide || !(std::fabs(*wide) < 0x1.ffffffp127)) return std::nullopt;
    return static_cast<float>(*wide);
}

std::optional<bool> boolean(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

std::optional<QString> string(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<QJsonValue> float32Value(float value)
{
    if (!std::isfinite(value)) return std::nullopt;
    // The shortest text of the float, read back as a double: the JSON writer prints doubles in
    // their shortest form, which for this double is that same text.
    // from_chars, unlike strtod, ignores the C locale, which Qt sets from the desktop's: under a
    // locale with a decimal comma strtod stopped at the point and 0.3 was saved as 0.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return std::nullopt;
    double widened = 0;
    if (std::from_chars(text, end, widened).ec != std::errc()) return std::nullopt;
    return QJsonValue(widened);
}

std::optional<QJsonValue> float64Value(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    return QJsonValue(value);
}

}  // namespace JsonFields
