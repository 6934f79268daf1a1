#pragma once

#include "model/UserSettings.h"
#include "speech/SystemTTSEngine.h"

#include <QCoroTask>
#include <QObject>

// The one speech-output service of the process, owned by the application object and handed to
// whoever needs it. This slice carries what live dictation and start-up use.
class TextToSpeechService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY generatingChanged)
public:
    explicit TextToSpeechService(QObject* parent = nullptr);

    SystemTTSEngine& systemEngine() { return m_systemEngine; }
    bool isPlaying() const { return m_isPlaying; }
    bool isGenerating() const { return m_isGenerating; }

    // Stops neural speech and playback; safe to call when nothing is spoken.
    void stop();

    // Loads the neural speech model ahead of use when that engine is chosen and its files are
    // present. Reports nothing; returns at once in every other case.
    QCoro::Task<> preloadQwen3ModelIfNeeded(UserSettings settings);

signals:
    void playingChanged();
    void generatingChanged();

private:
    SystemTTSEngine m_systemEngine;
    quint64 m_generation = 0;
    bool m_isPlaying = false;
    bool m_isGenerating = false;
};
