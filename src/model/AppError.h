#pragma once

#include <QByteArray>
#include <QString>

// The user-visible errors of dictation, kept in AppState::lastError() and carried by the error
// status. Seven kinds carry a text (the model's name or a message); the others carry none.
class AppError final {
public:
    enum class Kind {
        ModelNotFound,                // text: the model's name
        ModelCorrupted,               // text
        WhisperTranscriptionFailed,   // text
        AudioEngineStartFailed,       // text
        MicrophoneUnavailable,
        MicrophoneCapturedByOtherApp,
        AccessibilityPermissionDenied,
        PastePermissionDenied,
        ModelNotLoaded,
        WhisperInitFailed,
        WhisperAborted,
        AudioDeviceChanged,
        HotkeyUnavailable,            // text: why the global hotkey could not be registered
        ModelUnavailable,             // text: why the model store has no verified file (its description)
        MicrophoneNotAnswering,       // the sound server did not open the input in time
        SoundServerUnavailable,       // no connection to the sound server: not running, or it went away
    };

    // The payload is kept only for the kinds that carry one, so equality stays by kind there.
    explicit AppError(Kind kind, QString payload = {});

    static AppError modelNotFound(const QString& modelName) { return AppError(Kind::ModelNotFound, modelName); }
    static AppError modelCorrupted(const QString& text) { return AppError(Kind::ModelCorrupted, text); }
    static AppError whisperTranscriptionFailed(const QString& text)
    {
        return AppError(Kind::WhisperTranscriptionFailed, text);
    }
    static AppError audioEngineStartFailed(const QString& text) { return AppError(Kind::AudioEngineStartFailed, text); }
    static AppError hotkeyUnavailable(const QString& reason) { return AppError(Kind::HotkeyUnavailable, reason); }
    static AppError modelUnavailable(const QString& reason) { return AppError(Kind::ModelUnavailable, reason); }
    // A paste that could not be sent, with the catalogue key of why ("paste.error.noFocusedWindow"):
    // the description is that reason's text. Without a reason it is the general "error.pasteFailed".
    static AppError pasteFailed(const char* reasonKey);

    static bool carriesPayload(Kind kind);

    Kind kind() const { return m_kind; }
    const QString& payload() const { return m_payload; }
    // The catalogue key of the cause, where one is known (a paste's); empty otherwise.
    const QByteArray& reasonKey() const { return m_reasonKey; }

    // The catalogue text of the error's key, with the payload put in for the kinds that carry one;
    // the text of the cause where one is known.
    QString errorDescription() const;

    friend bool operator==(const AppError&, const AppError&) = default;

private:
    Kind m_kind;
    QString m_payload;
    // Part of equality: a paste that failed for another reason is another status to show.
    QByteArray m_reasonKey;
};

// The catalogue key; for the payload kinds it ends in "%@" ("error.modelNotFound %@").
const char* localisationKey(AppError::Kind kind);
