#pragma once

#include <QString>

// Clock texts of a number of seconds, cut to whole seconds toward zero. Values from decoders and
// the recogniser may be NaN, infinite or negative: those count as 0, and values too large for a
// 64-bit count of seconds are clamped, so producing a text never fails.
namespace ClockText {

qint64 wholeSeconds(double seconds);

// "m:ss" below an hour ("1:05"), then "h:mm:ss" ("1:02:05").
QString format(double seconds);

// "m:ss" with the minutes not limited to 59 ("72:00" for 72 minutes).
QString minutesAndSeconds(double seconds);

}  // namespace ClockText
