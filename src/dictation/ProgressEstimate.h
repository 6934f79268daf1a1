#pragma once

// The progress of work that says nothing while it runs (whisper.cpp's encoder), estimated from
// what it is expected to cost: it rises with the cost spent, reaches kAtExpectedCost when the
// expected cost is spent, and then keeps approaching 1 without reaching it, so a run that takes
// longer than expected still moves and only its end shows 1.
//
// Cost is counted in milliseconds of wall time, or of the CPU time of the whole process: the
// latter follows the work done when other programs share the cores, which is what makes a CPU
// recognition slow on a busy machine. Immutable; any thread.
class ProgressEstimate final {
public:
    enum class Measure { WallTime, ProcessCpuTime };

    // High: the expected cost is what the last run of the kind cost, and a run comes within a
    // few per cent of it, so the bar ends close to full rather than jumping its last fifth when
    // the text comes; a run that overruns still moves, over the last twentieth.
    static constexpr double kAtExpectedCost = 0.95;

    // Counts from now.
    ProgressEstimate(Measure measure, double expectedMs);

    // Below 1, rising with the cost spent since construction.
    double fraction() const;

    Measure measure() const { return m_measure; }
    double expectedMs() const { return m_expectedMs; }

    // The cost spent so far in `measure`, in milliseconds from an arbitrary origin.
    static double now(Measure measure);
    // The fraction shown when `spent` of the expected cost has gone (1.0: all of it): in step with
    // it up to the expected cost, then a hyperbola toward 1 that leaves the line at its slope.
    static double curve(double spent);

private:
    Measure m_measure;
    double m_expectedMs;
    double m_startMs;
};
