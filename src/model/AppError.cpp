/*
 * Turns an error kind into the text shown to the user. The table gives each kind its catalogue
 * key, and the ending of that key alone decides whether the kind has a payload: the constructor
 * asks this to keep or drop the text, and errorDescription() asks it again to choose between
 * formatting and plain lookup. A failed paste can also hold a reason key, which then replaces the
 * kind's own text.
 */
#include "model/AppError.h"

#include "base/L10n.h"
#include "model/EnumStrings.h"

#include <string_view>

namespace {

// Not stored in files: only the catalogue keys. A key ending in "%@" marks a kind with a payload.
constexpr EnumRow<AppError::Kind> rows[] = {
    {AppError::Kind::ModelNotFound, nullptr, QT_TRID_NOOP("error.modelNotFound %@")},
    {AppError::Kind::ModelCorrupted, nullptr, QT_TRID_NOOP("error.modelCorrupted %@")},
    {AppError::Kind::WhisperTranscriptionFailed, nullptr, QT_TRID_NOOP("error.transcriptionFailed %@")},
    {AppError::Kind::AudioEngineStartFailed, nullptr, QT_TRID_NOOP("error.audioEngineFailed %@")},
    {AppError::Kind::MicrophoneUnavailable, nullptr, QT_TRID_NOOP("error.microphoneUnavailable")},
    {AppError::Kind::MicrophoneCapturedByOtherApp, nullptr, QT_TRID_NOOP("error.microphoneCaptured")},
    {AppError::Kind::AccessibilityPermissionDenied, nullptr, QT_TRID_NOOP("error.accessibilityDenied")},
    {AppError::Kind::PastePermissionDenied, nullptr, QT_TRID_NOOP("error.pasteFailed")},
    {AppError::Kind::ModelNotLoaded, nullptr, QT_TRID_NOOP("error.modelNotLoaded")},
    {AppError::Kind::WhisperInitFailed, nullptr, QT_TRID_NOOP("error.whisperInitFailed")},
    {AppError::Kind::WhisperAborted, nullptr, QT_TRID_NOOP("error.whisperAborted")},
    {AppError::Kind::AudioDeviceChanged, nullptr, QT_TRID_NOOP("error.audioDeviceChanged")},
    {AppError::Kind::HotkeyUnavailable, nullptr, QT_TRID_NOOP("error.hotkeyUnavailable %@")},
    {AppError::Kind::ModelUnavailable, nullptr, QT_TRID_NOOP("error.modelUnavailable %@")},
    {AppError::Kind::MicrophoneNotAnswering, nullptr, QT_TRID_NOOP("error.microphoneNotAnswering")},
    {AppError::Kind::SoundServerUnavailable, nullptr, QT_TRID_NOOP("error.soundServerUnavailable")},
};
// Names the last enumerator: a kind added after it needs a row above and has to take its place
// here.
static_assert(isCompleteTable(rows, AppError::Kind::SoundServerUnavailable));

}  // namespace

// A text given for a kind without payload is dropped, so WhisperAborted with "x" equals
// WhisperAborted with nothing.
AppError::AppError(Kind kind, QString payload)
    : m_kind(kind), m_payload(carriesPayload(kind) ? std::move(payload) : QString())
{
}

bool AppError::carriesPayload(Kind kind)
{
    // The space is part of the suffix: "error.modelNotFound %@" matches, "error.pasteFailed" does
    // not. Changing a key's ending therefore changes what the constructor keeps.
    return std::string_view(localisationKey(kind)).ends_with(" %@");
}

AppError AppError::pasteFailed(const char* reasonKey)
{
    AppError error(Kind::PastePermissionDenied);
    // A null or empty reason leaves the key empty, and errorDescription() then falls back to the
    // kind's own key.
    error.m_reasonKey = QByteArray(reasonKey);
    return error;
}

QString AppError::errorDescription() const
{
    if (!m_reasonKey.isEmpty()) return L10n::text(m_reasonKey.constData());
    const char* key = localisationKey(m_kind);
    return carriesPayload(m_kind) ? L10n::format(key, m_payload) : L10n::text(key);
}

const char* localisationKey(AppError::Kind kind)
{
    return EnumTable::row(rows, kind).nameKey;
}
