/*
 * Maps the cost spent since construction, as a share of the expected cost, to a fraction below 1.
 */
#include "dictation/ProgressEstimate.h"

#include <algorithm>
#include <cmath>
#include <ctime>

// An expectation of zero or less counts as 1 ms, which keeps fraction()'s division valid.
ProgressEstimate::ProgressEstimate(Measure measure, double expectedMs)
    : m_measure(measure), m_expectedMs(std::max(expectedMs, 1.0)), m_startMs(now(measure))
{
}

double ProgressEstimate::fraction() const
{
    return curve((now(m_measure) - m_startMs) / m_expectedMs);
}

double ProgressEstimate::now(Measure measure)
{
    timespec time{};
    clock_gettime(measure == Measure::ProcessCpuTime ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

double ProgressEstimate::curve(double spent)
{
    // The negated test sends NaN to 0 as well.
    if (!(spent > 0)) return 0;
    if (spent <= 1) return kAtExpectedCost * spent;
    // remaining = r / (1 + k (spent - 1)), with r·k = kAtExpectedCost so the slope carries on.
    constexpr double remaining = 1 - kAtExpectedCost;
    // k is 0.95 / 0.05 = 19, so twice the expected cost gives 1 - 0.05 / 20 = 0.9975.
    constexpr double k = kAtExpectedCost / remaining;
    // For a huge cost the remainder rounds away, and the cap keeps the result below 1.
    return std::min(1 - remaining / (1 + k * (spent - 1)), std::nextafter(1.0, 0.0));
}
