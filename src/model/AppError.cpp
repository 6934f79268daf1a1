#include "model/AppError.h"

#include "base/L10n.h"

AppError::AppError(Kind kind, QString payload)
    : m_kind(kind), m_payload(carriesPayload(kind) ? std::move(payload) : QString())
{
}

bool AppError::carriesPayload(Kind kind)
{
    switch (kind) {
    case Kind::ModelNotFound:
    case Kind::ModelCorrupted:
    case Kind::WhisperTranscriptionFailed:
    case Kind::AudioEngineStartFailed:
    case Kind::HotkeyUnavailable: return true;
    default: return false;
    }
}

QString AppError::errorDescription() const
{
    const char* key = localisationKey(m_kind);
    return carriesPayload(m_kind) ? L10n::format(key, m_payload) : L10n::text(key);
}

const char* localisationKey(AppError::Kind kind)
{
    using Kind = AppError::Kind;
    switch (kind) {
    case Kind::ModelNotFound: return QT_TRID_NOOP("error.modelNotFound %@");
    case Kind::ModelCorrupted: return QT_TRID_NOOP("error.modelCorrupted %@");
    case Kind::WhisperTranscriptionFailed: return QT_TRID_NOOP("error.transcriptionFailed %@");
    case Kind::AudioEngineStartFailed: return QT_TRID_NOOP("error.audioEngineFailed %@");
    case Kind::MicrophoneUnavailable: return QT_TRID_NOOP("error.microphoneUnavailable");
    case Kind::MicrophoneCapturedByOtherApp: return QT_TRID_NOOP("error.microphoneCaptured");
    case Kind::AccessibilityPermissionDenied: return QT_TRID_NOOP("error.accessibilityDenied");
    case Kind::PastePermissionDenied: return QT_TRID_NOOP("error.pasteFailed");
    case Kind::ModelNotLoaded: return QT_TRID_NOOP("error.modelNotLoaded");
    case Kind::WhisperInitFailed: return QT_TRID_NOOP("error.whisperInitFailed");
    case Kind::WhisperAborted: return QT_TRID_NOOP("error.whisperAborted");
    case Kind::AudioDeviceChanged: return QT_TRID_NOOP("error.audioDeviceChanged");
    case Kind::HotkeyUnavailable: return QT_TRID_NOOP("error.hotkeyUnavailable %@");
    }
    return "error.whisperAborted";
}
