#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One installed synthesiser voice.
struct SpeechVoice {
    QString identifier;  // stable id, stored in the settings
    QString name;        // shown to the user
    QString language;    // language code as the voice declares it, lower case ("en-us", "ru")
    int quality = 1;     // 1 default, 2 enhanced, 3 premium
    bool isPersonal = false;
};

// Whether the user's own synthesised voices may be used.
enum class PersonalVoiceAuthorization { NotDetermined, Denied, Unsupported, Authorized };

// One text for the synthesiser: plain text, or an SSML document made by ssml().
struct SpeechUtterance {
    QString text;
    bool isSSML = false;
    QString voiceIdentifier;        // empty: the synthesiser's default voice
    int wordsPerMinute = 175;
    float pitchMultiplier = 1.0f;   // 0.5 … 2.0, 1 is the voice's own pitch
    float volume = 1.0f;            // 0 … 1
    double postUtteranceDelay = 0;  // seconds of silence after the utterance, before the next

    // An utterance of an SSML document; none when the document is not well-formed.
    static std::optional<SpeechUtterance> ssml(const QString& document);
};

// The desktop's speech synthesiser: speaks queued utterances one after the other through the
// sound output and reports, per utterance, the word about to be heard and the end of speech.
//
// Thread-safety: every operation may be called from any thread and returns at once; the work runs
// on the synthesiser's own serial thread, in the order requested. Callbacks come from threads of
// the synthesiser's choosing and must only hand work on.
class SpeechSynthesizer {
public:
    using UtteranceId = quint64;

    struct Callbacks {
        // Location and length in UTF-16 units of the utterance's own text, as it is about to be heard.
        std::function<void(UtteranceId, int location, int length)> willSpeakRange;
        std::function<void(UtteranceId)> didFinish;
        std::function<void(UtteranceId)> didCancel;  // stopped before its end
        std::function<void()> didPause;
        std::function<void()> didContinue;
        // The sound output refused or lost the speech (`reason` is for logs): every utterance not
        // finished was cancelled before this comes.
        std::function<void(const QString& reason)> didFail;
    };

    virtual ~SpeechSynthesizer() = default;

    // Queues the utterance behind those already queued; returns its id for the callbacks.
    virtual UtteranceId speak(SpeechUtterance utterance) = 0;
    // Stops at once; every utterance not yet finished is cancelled.
    virtual void stopSpeaking() = 0;
    virtual void pauseSpeaking() = 0;
    virtual void continueSpeaking() = 0;
    // Whether an utterance is queued or being heard.
    virtual bool isSpeaking() const = 0;

    // The installed voices, in the synthesiser's order.
    virtual QList<SpeechVoice> voices() const = 0;
    // The voice the synthesiser picks for a language code ("en-US", "ru-RU"); none when no
    // installed voice speaks that language.
    virtual std::optional<SpeechVoice> defaultVoice(const QString& languageCode) const = 0;

    // Access to the user's personal voices: the current state, and asking for it (the answer
    // comes to `done`, on any thread).
    virtual PersonalVoiceAuthorization personalVoiceAuthorization() const = 0;
    virtual void requestPersonalVoiceAuthorization(std::function<void(PersonalVoiceAuthorization)> done) = 0;

protected:
    SpeechSynthesizer() = default;
    SpeechSynthesizer(const SpeechSynthesizer&) = delete;
    SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;
};
