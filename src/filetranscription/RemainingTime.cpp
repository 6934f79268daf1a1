#include "filetranscription/RemainingTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The smoothing's time constant: about two windows of recognition on a CPU.
constexpr double kSmoothingSeconds = 60.0;

}  // namespace

double RemainingTime::steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RemainingTime::RemainingTime(Clock clock) : m_clock(std::move(clock)), m_start(m_clock()), m_lastTime(m_start) {}

void RemainingTime::update(double progress)
{
    if (!std::isfinite(progress)) return;
    progress = std::min(progress, 1.0);
    const double now = m_clock();
    const double elapsed = now - m_lastTime;
    // Nothing new to measure yet: the time since the last step counts with the next one.
    if (progress <= m_lastProgress || !(elapsed > 0)) return;
    const double rate = (progress - m_lastProgress) / elapsed;
    if (!m_rate) {
        m_rate = rate;
    } else {
        // Weighted by the time each step took: a long stall weighs as long as it lasted.
        const double weight = 1.0 - std::exp(-elapsed / kSmoothingSeconds);
        *m_rate += weight * (rate - *m_rate);
    }
    m_lastTime = now;
    m_lastProgress = progress;
}

std::optional<double> RemainingTime::seconds() const
{
    if (!m_rate || !(*m_rate > 0)) return std::nullopt;
    const double atLastStep = (1.0 - m_lastProgress) / *m_rate;
    return std::max(0.0, atLastStep - (m_clock() - m_lastTime));
}

std::optional<double> RemainingTime::projectedTotal() const
{
    const std::optional<double> left = seconds();
    if (!left) return std::nullopt;
    return m_clock() - m_start + *left;
}
