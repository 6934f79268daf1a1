#pragma once

#include <functional>
#include <optional>

// How long the rest of one piece of work will take, from the pace its progress has actually kept:
// the work left divided by the rate measured so far. The rate is smoothed over about a minute, so
// one quick or slow recognition window moves the figure a little, and a machine that has become
// busy moves it within a few windows. There is no figure until progress has moved over a
// measurable time: a guess before then would be no measurement.
class RemainingTime final {
public:
    // Seconds on a monotonic clock; tests pass their own.
    using Clock = std::function<double()>;

    // The work starts now, at progress 0.
    RemainingTime() : RemainingTime(steadySeconds) {}
    explicit RemainingTime(Clock clock);

    // The work has reached `progress` (0 to 1) now. A progress that goes back is ignored.
    void update(double progress);
    // Seconds still to go from now; none until a rate has been measured.
    std::optional<double> seconds() const;
    // The whole work's length at the measured pace (time spent plus time left); none as above.
    std::optional<double> projectedTotal() const;

    static double steadySeconds();

private:
    Clock m_clock;
    double m_start;
    double m_lastTime;       // when progress last moved
    double m_lastProgress = 0;
    std::optional<double> m_rate;  // progress per second
};
