/*
 * Translates a conversion failure into an export error: a cancel stays a cancel, a failed encoder
 * becomes code -1, anything else -2 with its detail.
 */
#include "speech/TTSExportError.h"

#include "platform/audio/M4AExport.h"

TTSExportError conversionError(const M4AExportError& error)
{
    if (error.kind == M4AExportError::Kind::Cancelled) return TTSExportError::cancelled();
    if (error.kind == M4AExportError::Kind::EncoderFailed) return TTSExportError::failed(-1, QStringLiteral("Cannot create audio export session"));
    return TTSExportError::failed(-2, QStringLiteral("Audio conversion failed: %1").arg(QString::fromStdString(error.detail)));
}
