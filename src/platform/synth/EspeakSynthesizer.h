#pragma once

#include "platform/audio/AudioOutput.h"
#include "platform/synth/SpeechSynthesizer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class RenderQueue;

// SpeechSynthesizer on libespeak-ng, rendering in synchronous mode on a thread of its own and
// streaming the samples into an AudioOutput as they are made; word events become markers in the
// stream, so a word is reported when it is heard, not when it is rendered.
//
// libespeak-ng keeps one global state per process: create one EspeakSynthesizer only.
class EspeakSynthesizer final : public SpeechSynthesizer {
public:
    EspeakSynthesizer(std::unique_ptr<AudioOutput> output, Callbacks callbacks);
    ~EspeakSynthesizer() override;  // stops; no callback runs afterwards

    UtteranceId speak(SpeechUtterance utterance) override;
    void stopSpeaking() override;
    void pauseSpeaking() override;
    void continueSpeaking() override;
    bool isSpeaking() const override;
    QList<SpeechVoice> voices() const override;
    std::optional<SpeechVoice> defaultVoice(const QString& languageCode) const override;
    // espeak-ng has no personal voices.
    PersonalVoiceAuthorization personalVoiceAuthorization() const override { return PersonalVoiceAuthorization::Unsupported; }
    void requestPersonalVoiceAuthorization(std::function<void(PersonalVoiceAuthorization)> done) override
    {
        if (done) done(PersonalVoiceAuthorization::Unsupported);
    }

    // The rate of the samples libespeak-ng makes; 0 when it could not be initialised.
    int sampleRate() const { return m_sampleRate; }

private:
    struct VoiceLanguage {
        QString code;
        int priority;
        qsizetype voice;  // index in m_voices
    };

    void render(UtteranceId id, const SpeechUtterance& utterance, quint64 stopEpoch);
    void finished(UtteranceId id);
    // The output's stream failed: speech ends as by a stop, then the failure is reported.
    void outputFailed(const QString& reason);
    // On the render thread: the stream is closed and every live utterance cancelled.
    void cancelLive();

    std::unique_ptr<AudioOutput> m_output;
    const Callbacks m_callbacks;
    int m_sampleRate = 0;
    QList<SpeechVoice> m_voices;  // read once, at start
    std::vector<VoiceLanguage> m_languages;
    std::atomic<int> m_queued{0};  // speak() calls whose render has not begun
    std::atomic<UtteranceId> m_nextId{1};
    std::atomic<quint64> m_stopEpoch{0};  // raised by every stop; a render of an older epoch aborts
    mutable std::mutex m_liveMutex;
    std::set<UtteranceId> m_live;  // queued or being heard; guarded by m_liveMutex
    bool m_streamOpen = false;     // used on the render thread only
    // Last: destroyed first, so queued renders finish before the members they use go.
    std::unique_ptr<RenderQueue> m_queue;
};
