/*
 * Maps each kind of capture error to a catalogue key, to the text shown for it and to a broader
 * application error. The texts keep the five kinds apart, while appError() folds three of them
 * into one.
 */
#include "dictation/AudioEngineError.h"

#include "base/L10n.h"

const char* localisationKey(AudioEngineError::Kind kind)
{
    switch (kind) {
    case AudioEngineError::Kind::NoInputDevice: return QT_TRID_NOOP("audioError.noInputDevice");
    case AudioEngineError::Kind::ConverterCreationFailed: return QT_TRID_NOOP("audioError.converterFailed");
    case AudioEngineError::Kind::StartFailed: return QT_TRID_NOOP("audioError.startFailed %@");
    case AudioEngineError::Kind::NotAnswering: return QT_TRID_NOOP("audioError.notAnswering %@");
    case AudioEngineError::Kind::NoSoundServer: return QT_TRID_NOOP("audioError.noSoundServer");
    }
    // Reached only by a value outside the enumeration.
    return "";
}

AppError AudioEngineError::appError() const
{
    switch (kind) {
    case Kind::NotAnswering: return AppError(AppError::Kind::MicrophoneNotAnswering);
    case Kind::NoSoundServer: return AppError(AppError::Kind::SoundServerUnavailable);
    case Kind::NoInputDevice:
    case Kind::ConverterCreationFailed:
    case Kind::StartFailed: break;
    }
    return AppError(AppError::Kind::MicrophoneUnavailable);
}

QString AudioEngineError::errorDescription() const
{
    // A kind whose key gains a "%@" must be added to this test, or its detail is not put in.
    if (kind == Kind::StartFailed || kind == Kind::NotAnswering) return L10n::format(localisationKey(kind), detail);
    return L10n::text(localisationKey(kind));
}
