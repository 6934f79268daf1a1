/*
 * Turns the time spent on reading and then on recognising a file into one value from 0 to 1 that
 * never falls. Each phase projects its full cost from the fraction done, and readFinished() comes
 * between them to fix the reading time that recognising() counts in. All results pass through
 * advance(), which keeps the highest so far.
 */
#include "filetranscription/FileProgress.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the shares finite when a phase took no measurable time.
constexpr double kLeastSeconds = 1e-3;

}  // namespace

FileProgress::FileProgress(double expectedRecognitionSeconds)
    : m_expectedRecognition(std::isfinite(expectedRecognitionSeconds) ? std::max(expectedRecognitionSeconds, kLeastSeconds)
                                                                      : kLeastSeconds)
{
}

double FileProgress::reading(double fraction, double elapsedSeconds)
{
    // Written as a negation so that NaN is turned away as well as 0.
    if (!(fraction > 0) || !std::isfinite(elapsedSeconds)) return m_value;
    const double spent = std::max(elapsedSeconds, 0.0);
    const double projectedRead = spent / std::min(fraction, 1.0);
    return advance(spent / (projectedRead + m_expectedRecognition + kLeastSeconds));
}

double FileProgress::readFinished(double elapsedSeconds)
{
    m_readSeconds = std::isfinite(elapsedSeconds) ? std::max(elapsedSeconds, 0.0) : 0.0;
    return advance(m_readSeconds / (m_readSeconds + m_expectedRecognition));
}

double FileProgress::recognising(double fraction, double elapsedSeconds)
{
    if (!(fraction > 0) || !std::isfinite(elapsedSeconds)) return m_value;
    if (fraction >= 1) return advance(1.0);
    const double spent = std::max(elapsedSeconds, 0.0);
    const double projectedRecognition = std::max(spent / fraction, kLeastSeconds);
    // After 10 s of reading, 20 s spent on a quarter of the recognition projects 80 s for it: 30
    // of 90 s, a third.
    return advance((m_readSeconds + spent) / (m_readSeconds + projectedRecognition));
}

double FileProgress::advance(double value)
{
    m_value = std::clamp(std::max(m_value, value), 0.0, 1.0);
    return m_value;
}
