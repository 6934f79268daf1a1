#pragma once

#include "base/CancelFlag.h"
#include "model/TTSEngineType.h"
#include "model/UserSettings.h"
#include "platform/audio/AudioOutput.h"
#include "base/Result.h"
#include "speech/Qwen3TTSEngine.h"
#include "speech/SystemTTSEngine.h"
#include "speech/TTSExportError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <span>

// The one speech-output service of the process, owned by the application object and handed to
// whoever speaks: it picks the engine from the settings, speaks or stops, plays neural speech from
// memory, exports neural speech to M4A, cancels exports of either engine and tells the views how
// far neural generation has got. Windows speak, stop and watch through this face alone: it answers
// for both engines, so none of them needs to know which engine is talking.
//
// Main thread only. Neural speech is disowned, never waited for: every stop raises the
// generation counter, and a speech task changes the service's state only while the counter still
// holds the value it started with.
class TextToSpeechService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(bool isQwen3Playing READ isQwen3Playing NOTIFY isQwen3PlayingChanged)
    Q_PROPERTY(bool isQwen3Exporting READ isQwen3Exporting NOTIFY isQwen3ExportingChanged)
    Q_PROPERTY(QString generationStatusText READ generationStatusText NOTIFY generationStatusTextChanged)
public:
    // libespeak-ng and the default sound output; the neural engine loads its model with
    // `qwen3Loader` (none: the neural engine has no model and every load fails saying so).
    explicit TextToSpeechService(Qwen3ModelLoader qwen3Loader = {}, QObject* parent = nullptr);
    TextToSpeechService(std::unique_ptr<SystemTTSEngine> systemEngine, std::unique_ptr<Qwen3TTSEngine> qwen3Engine,
                        std::unique_ptr<AudioOutput> player, QObject* parent = nullptr);
    ~TextToSpeechService() override;

    SystemTTSEngine& systemEngine() { return *m_systemEngine; }
    // The neural engine, for the views of its model (load, unload, download progress).
    Qwen3TTSEngine& qwen3Engine() { return *m_qwen3Engine; }
    bool isGenerating() const { return m_isGenerating; }
    bool isQwen3Playing() const { return m_isQwen3Playing; }
    bool isQwen3Exporting() const { return m_isQwen3Exporting; }
    TTSEngineType currentEngineType() const { return m_currentEngineType; }
    qint64 qwen3Generation() const { return m_qwen3Generation; }

    // Either engine is heard: system speech, or neural speech in the player.
    bool isPlaying() const { return m_systemEngine->isSpeaking() || m_isQwen3Playing; }
    // Either engine is writing a file.
    bool isExporting() const { return m_systemEngine->isExporting() || m_isQwen3Exporting; }
    // The system voice is paused (the neural voice has no pause).
    bool isPaused() const { return m_systemEngine->isPaused(); }
    // The text the system voice speaks and the word being heard in it.
    const QString& spokenText() const { return m_systemEngine->spokenText(); }
    const std::optional<SpokenRange>& highlightRange() const { return m_systemEngine->highlightRange(); }

    // Speaks with the engine shouldUseQwen3() picks; returns at once.
    void speak(const QString& text, const std::optional<QString>& language, const UserSettings& settings);
    // Speaks with the system voice whatever engine the settings choose; returns at once.
    void speakWithSystemVoice(const QString& text, const std::optional<QString>& language, const UserSettings& settings);
    // Ends neural speech: generation, playback and the speech task. System speech goes on.
    void stop();
    // Ends the speech of both engines. Exports go on.
    void stopAll();
    // Pause and resume system speech; nothing while the neural engine was the last to speak.
    void pause();
    void resume();
    // The neural engine is chosen and its model is loaded or complete on disk.
    bool shouldUseQwen3(const UserSettings& settings) const;
    // Loads the neural model ahead of use when it is chosen and on disk; reports nothing.
    QCoro::Task<> preloadQwen3ModelIfNeeded(UserSettings settings);
    QString generationStatusText() const;

    // Writes the neural speech of `text` to an M4A file at `destination`, replacing a file there
    // only with a complete one. A stop, a newer neural speech or cancelExport() end it as cancelled.
    QCoro::Task<Result<void, TTSExportError>> exportQwen3ToFile(QString text, std::optional<QString> language,
                                                               UserSettings settings, QString destination);
    // Exports with the engine shouldUseQwen3() picks for `settings`: the neural voice, or the
    // system voice.
    QCoro::Task<Result<void, TTSExportError>> exportToFile(QString text, std::optional<QString> language, UserSettings settings,
                                                           QString destination);
    // Cancels a running export of either engine.
    void cancelExport();

    // The system voices: installed ones whose language begins with `prefix` in display order,
    // and access to the user's personal voices.
    QList<SpeechVoice> availableVoices(const QString& prefix) const { return m_systemEngine->availableVoices(prefix); }
    PersonalVoiceAuthorization personalVoiceAuthorization() const { return m_systemEngine->personalVoiceAuthorization(); }
    QCoro::Task<PersonalVoiceAuthorization> requestPersonalVoiceAccess() { return m_systemEngine->requestPersonalVoiceAccess(); }

    // The bytes of a mono 16-bit PCM WAV file of the samples.
    static QByteArray makeWAVData(std::span<const float> samples, int sampleRate);

signals:
    void isGeneratingChanged();
    void isQwen3PlayingChanged();
    void isQwen3ExportingChanged();
    // Either engine's part of isPlaying() or isExporting() changed.
    void isPlayingChanged();
    void isExportingChanged();
    void isPausedChanged();
    void spokenTextChanged();
    void highlightRangeChanged();
    void currentEngineTypeChanged();
    void generationStatusTextChanged();
    // Speech of either engine was refused or cut by the sound output (the speaker is not
    // available; `reason` is for logs): it has ended, and the user must learn why.
    void outputFailed(const QString& reason);

private:
    QCoro::Task<> runQwen3Speech(QString text, std::optional<QString> language, UserSettings settings, qint64 generation);
    bool play(const QByteArray& wav, qint64 generation);
    void playbackFinished(qint64 generation);
    void playbackFailed(qint64 generation, const QString& reason);
    void setGenerating(bool generating);
    void setQwen3Playing(bool playing);
    void setQwen3Exporting(bool exporting);
    void setCurrentEngineType(TTSEngineType type);

    std::unique_ptr<SystemTTSEngine> m_systemEngine;
    std::unique_ptr<Qwen3TTSEngine> m_qwen3Engine;
    std::unique_ptr<AudioOutput> m_player;  // plays neural speech; its markers hop to the main thread
    bool m_isGenerating = false;
    bool m_isQwen3Playing = false;
    bool m_isQwen3Exporting = false;
    std::optional<qint64> m_playing;  // generation whose speech the player holds
    // The running neural export's flag: raised by cancelExport(), it ends the export in whatever
    // step it is (loading, generation, conversion). Neural speech needs none: the generation
    // counter disowns it and the engine cancels its generation.
    std::optional<CancelFlag> m_exportCancel;
    qint64 m_qwen3Generation = 0;
    TTSEngineType m_currentEngineType = TTSEngineType::System;
};
