/*
 * Derives display values for a queued file from its current fields; nothing is cached, so a
 * changed flag or duration shows at the next call.
 */
#include "model/TranscriptionFile.h"

#include "model/ClockText.h"
#include "base/L10n.h"

#include <cmath>

TranscriptionFile::TranscriptionFile(const QUrl& url, double duration)
    : m_id(QUuid::createUuid()), m_url(url), m_filename(url.fileName()), m_duration(duration)
{
}

std::optional<QString> TranscriptionFile::displayText() const
{
    if (showSummary && summary) return *summary;
    if (showTranslation && translatedText) {
        // Without timed segments a translation is shown untimed, rather than falling through to
        // the original's timed lines.
        if (showTimestamps && translatedSegments && !translatedSegments->isEmpty())
            return timedLines(*translatedSegments);
        return *translatedText;
    }
    if (!result) return std::nullopt;
    if (showTimestamps && result->segments && !result->segments->isEmpty()) return timedLines(*result->segments);
    return result->text;
}

std::optional<QString> TranscriptionFile::effectiveLanguage() const
{
    if (result && result->language) return *result->language;
    return recognitionCode(language);
}

QString TranscriptionFile::formattedDuration() const
{
    // A stream that doesn't say its length (infinite) is read all the same; its length is unknown.
    if (std::isinf(m_duration)) return L10n::text(QT_TRID_NOOP("fileTranscription.duration.unknown"));
    return ClockText::format(m_duration);
}

QString TranscriptionFile::estimatedProcessingTime(double pace) const
{
    // Tested here because estimatedProcessingSeconds() gives 0 for an infinite length, which would
    // read as a real estimate. Otherwise, 600 seconds at the default pace give 30.
    if (std::isinf(m_duration)) return L10n::text(QT_TRID_NOOP("fileTranscription.duration.unknown"));
    return ClockText::minutesAndSeconds(estimatedProcessingSeconds(pace));
}
