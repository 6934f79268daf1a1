#pragma once

#include "model/UserSettings.h"
#include "base/Result.h"
#include "platform/synth/SpeechSynthesizer.h"
#include "speech/TTSExportError.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// A range of the spoken text, in UTF-16 units.
struct SpokenRange {
    int location = 0;
    int length = 0;
    friend bool operator==(const SpokenRange&, const SpokenRange&) = default;
};

// Reads text aloud with the system synthesiser: one text at a time, split into paragraphs with a
// pause between them, with pause, resume and stop; exports spoken text to M4A files; lists voices
// and guesses a text's language.
//
// Main thread only: every operation and every change of the observable fields happens there. The
// synthesiser works on its own thread; its reports are handed over to the main thread and those
// of utterances from an older text (or of a stopped one) change nothing.
class SystemTTSEngine final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(QString spokenText READ spokenText NOTIFY spokenTextChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
public:
    using SynthesizerFactory = std::function<std::unique_ptr<SpeechSynthesizer>(SpeechSynthesizer::Callbacks)>;

    // With libespeak-ng playing through the default sound output.
    explicit SystemTTSEngine(QObject* parent = nullptr);
    explicit SystemTTSEngine(const SynthesizerFactory& makeSynthesizer, QObject* parent = nullptr);
    ~SystemTTSEngine() override;

    bool isSpeaking() const { return m_isSpeaking; }
    bool isPaused() const { return m_isPaused; }
    // The word being heard, as a range of spokenText().
    const std::optional<SpokenRange>& highlightRange() const { return m_highlightRange; }
    const QString& spokenText() const { return m_spokenText; }
    bool isExporting() const { return m_isExporting; }

    // Starts speaking `text` (trimmed; blank text is ignored and speech already running goes on).
    // `language` none: detected from the text. Returns at once.
    void speak(const QString& text, const std::optional<QString>& language, const UserSettings& settings);
    void pause();
    void resume();
    // Ends speech and clears the state at once. Safe when nothing is spoken.
    void stop();

    // --- voices and language ---
    // The dominant language of a text: "ru", "en", another code, or none.
    static std::optional<QString> detectLanguage(const QString& text);
    // The chosen voice for a language (Russian when it begins with "ru", English for all else),
    // else that language's default voice; none when neither is installed.
    std::optional<SpeechVoice> voice(const std::optional<QString>& language, const UserSettings& settings) const;
    // Installed voices whose language begins with `prefix`, in display order.
    QList<SpeechVoice> availableVoices(const QString& prefix) const;
    // Display order: personal voices first, then higher quality, then by name; stable otherwise.
    static QList<SpeechVoice> orderedVoices(const QList<SpeechVoice>& voices, const QString& prefix);
    // The localised quality label, or none for a default-quality voice.
    static std::optional<QString> voiceQualityLabel(const SpeechVoice& voice);
    PersonalVoiceAuthorization personalVoiceAuthorization() const;
    QCoro::Task<PersonalVoiceAuthorization> requestPersonalVoiceAccess();

    // --- export ---
    // Writes the spoken form of `text` to an M4A file at `destination`. Blank text, or an export
    // already running, returns success without writing anything. The destination is replaced
    // only by a complete file: after a failure or a cancel the file there (if any) is unchanged.
    QCoro::Task<Result<void, TTSExportError>> exportToFile(QString text, std::optional<QString> language, UserSettings settings,
                                                           QString destination);
    // Ends a running export (rendering or conversion) as cancelled. Does nothing when none runs.
    void cancelRunningExport();

    // Speaking rate in words per minute for a stored rate: rate × 240 + 80, within 80 … 400.
    static int wordsPerMinute(float rate);
    // The SSML document of paragraphs separated by breaks of `milliseconds` (none when 0).
    static QString makeSSML(const QStringList& paragraphs, qint64 milliseconds);

signals:
    void isSpeakingChanged();
    void isPausedChanged();
    void highlightRangeChanged();
    void spokenTextChanged();
    void isExportingChanged();
    // The sound output refused or lost the speech (the speaker is not available; `reason` is for
    // logs): speech has ended.
    void outputFailed(const QString& reason);

private:
    struct Utterance {
        quint64 generation;
        QList<int> toSpoken;  // spoken-text index of each UTF-16 index of the utterance's text, plus its end
    };
    struct ExportContext;

    void resetState();
    void utteranceFinished(SpeechSynthesizer::UtteranceId id);
    void utteranceCancelled(SpeechSynthesizer::UtteranceId id);
    void speechFailed(const QString& reason);
    void rangeWillBeSpoken(SpeechSynthesizer::UtteranceId id, int location, int length);
    void setSpeaking(bool speaking);
    void setPaused(bool paused);
    void setHighlightRange(const std::optional<SpokenRange>& range);
    void setSpokenText(const QString& text);
    void setExporting(bool exporting);

    bool m_isSpeaking = false;
    bool m_isPaused = false;
    std::optional<SpokenRange> m_highlightRange;
    QString m_spokenText;
    bool m_isExporting = false;
    int m_pendingUtterances = 0;
    quint64 m_speakGeneration = 0;
    std::map<SpeechSynthesizer::UtteranceId, Utterance> m_utterances;  // live utterances of any text
    std::shared_ptr<ExportContext> m_exportContext;
    std::unique_ptr<SpeechSynthesizer> m_synthesizer;  // reports only while it exists
};
