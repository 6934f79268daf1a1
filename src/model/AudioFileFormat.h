#pragma once

#include "model/EnumStrings.h"

#include <QSet>
#include <QString>

// The accepted media file extensions. The raw value is the lower-case extension; lookups are
// exact, so callers lower-case a file's extension first.
enum class AudioFileFormat { Mp3, Wav, M4a, Flac, Ogg, Mp4, Mov, Mkv, Webm, Ts };

QString toString(AudioFileFormat format);
template <>
std::optional<AudioFileFormat> fromString<AudioFileFormat>(QStringView text);
template <>
const QList<AudioFileFormat>& allCases<AudioFileFormat>();

QSet<QString> supportedExtensions();
// "mp3, wav, m4a, flac, ogg, mp4, mov, mkv, webm, ts"
QString supportedFormatsText();
