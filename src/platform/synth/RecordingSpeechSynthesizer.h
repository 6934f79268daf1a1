#pragma once

#include "platform/synth/SpeechSynthesizer.h"

#include <QList>

// A SpeechSynthesizer that speaks nothing: it keeps the utterances it is given and reports only
// when told to, so tests can check what an engine asks of the synthesiser and play its callbacks
// in any order. Single-threaded: callbacks run on the caller's thread.
class RecordingSpeechSynthesizer final : public SpeechSynthesizer {
public:
    explicit RecordingSpeechSynthesizer(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

    struct Queued {
        UtteranceId id;
        SpeechUtterance utterance;
    };

    UtteranceId speak(SpeechUtterance utterance) override
    {
        const UtteranceId id = ++m_lastId;
        queued.append({id, std::move(utterance)});
        return id;
    }
    void stopSpeaking() override
    {
        ++stops;
        const QList<Queued> stopped = std::exchange(queued, {});
        for (const Queued& entry : stopped)
            if (m_callbacks.didCancel) m_callbacks.didCancel(entry.id);
    }
    void pauseSpeaking() override { if (m_callbacks.didPause) m_callbacks.didPause(); }
    void continueSpeaking() override { if (m_callbacks.didContinue) m_callbacks.didContinue(); }
    bool isSpeaking() const override { return !queued.isEmpty(); }
    QList<SpeechVoice> voices() const override { return installed; }
    std::optional<SpeechVoice> defaultVoice(const QString& languageCode) const override
    {
        const QString wanted = languageCode.toLower();
        for (const QString& code : {wanted, wanted.section(QLatin1Char('-'), 0, 0)})
            for (const SpeechVoice& voice : installed)
                if (voice.language == code) return voice;
        return std::nullopt;
    }
    PersonalVoiceAuthorization personalVoiceAuthorization() const override { return authorization; }
    void requestPersonalVoiceAuthorization(std::function<void(PersonalVoiceAuthorization)> done) override
    {
        if (done) done(authorization);
    }

    // Reports the end of a queued utterance, or a word of it.
    void finish(UtteranceId id)
    {
        queued.removeIf([id](const Queued& entry) { return entry.id == id; });
        if (m_callbacks.didFinish) m_callbacks.didFinish(id);
    }
    void willSpeak(UtteranceId id, int location, int length)
    {
        if (m_callbacks.willSpeakRange) m_callbacks.willSpeakRange(id, location, length);
    }

    QList<Queued> queued;
    QList<SpeechVoice> installed;
    PersonalVoiceAuthorization authorization = PersonalVoiceAuthorization::Unsupported;
    int stops = 0;

private:
    Callbacks m_callbacks;
    UtteranceId m_lastId = 0;
};
