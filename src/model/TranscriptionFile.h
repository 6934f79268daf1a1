#pragma once

#include "model/FileTranscriptionResult.h"
#include "model/TranscriptionFileStatus.h"
#include "model/TranscriptionLanguage.h"
#include "model/TranscriptionSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <cmath>

// One queued media file of the file-transcription window, held in memory only. The identity,
// location and name are fixed when the entry is made; the rest is the entry's state.
// Two entries are equal when their ids are, whatever their state.
class TranscriptionFile final {
public:
    // A pending entry with a new id, language Auto, no result and every flag false.
    TranscriptionFile(const QUrl& url, double duration);

    const QUuid& id() const { return m_id; }
    const QUrl& url() const { return m_url; }
    const QString& filename() const { return m_filename; }  // the URL's last path component, as it is
    // Seconds: the header's claim when the entry is made, the length actually read once the
    // samples are in (a header may understate it, or not say it).
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }

    TranscriptionFileStatus status = TranscriptionFileStatus::Pending;
    double progress = 0.0;  // 0 to 1
    std::optional<FileTranscriptionResult> result;
    std::optional<QString> error;
    TranscriptionLanguage language = TranscriptionLanguage::Auto;
    std::optional<QString> translatedText;
    std::optional<QString> translationLanguage;
    std::optional<QList<TranscriptionSegment>> translatedSegments;
    bool isTranslating = false;
    bool showTranslation = false;
    bool showTimestamps = false;
    std::optional<QString> summary;
    bool isSummarizing = false;
    bool isServerStarting = false;
    bool showSummary = false;
    std::optional<QDateTime> processingStartTime;

    // What the result view shows now: the summary, the translation (timed when asked and possible),
    // the result (likewise), or none without a result. A flag without its text falls through.
    std::optional<QString> displayText() const;
    // The result's language when it carries one; otherwise the chosen language's code (none for Auto).
    std::optional<QString> effectiveLanguage() const;
    QString formattedDuration() const;
    // Seconds its transcription takes at `pace` seconds of processing per second of sound; by
    // default the pace assumed before any is measured, a twentieth (none when the length is unknown).
    double estimatedProcessingSeconds(double pace = kAssumedPace) const { return std::isinf(m_duration) ? 0.0 : m_duration * pace; }
    // That estimate as "m:ss", minutes unlimited.
    QString estimatedProcessingTime(double pace = kAssumedPace) const;

    static constexpr double kAssumedPace = 1.0 / 20.0;

    friend bool operator==(const TranscriptionFile& a, const TranscriptionFile& b) { return a.m_id == b.m_id; }

private:
    QUuid m_id;
    QUrl m_url;
    QString m_filename;
    double m_duration;
};
