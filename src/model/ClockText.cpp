/*
 * Formats seconds as clock text, with wholeSeconds() making every input a non-negative integer
 * before any division.
 */
#include "model/ClockText.h"

#include <limits>

namespace ClockText {

qint64 wholeSeconds(double seconds)
{
    // !(x > 0) also catches NaN.
    if (!(seconds > 0.0)) return 0;
    // 2^63 is exactly representable; anything from there on would overflow the conversion.
    constexpr double limit = 9223372036854775808.0;
    if (seconds >= limit) return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(seconds);
}

QString format(double seconds)
{
    const qint64 total = wholeSeconds(seconds);
    // Decided on the cut total: 3599.9 becomes 3599 and gives "59:59".
    if (total < 3600) return minutesAndSeconds(double(total));
    // For 3725: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, padded to "1:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString minutesAndSeconds(double seconds)
{
    const qint64 total = wholeSeconds(seconds);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace ClockText
