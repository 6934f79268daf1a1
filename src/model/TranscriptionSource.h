#pragma once

#include "model/EnumStrings.h"

#include <QString>

// Where a history entry came from.
enum class TranscriptionSource { Microphone, File };

QString toString(TranscriptionSource source);  // "microphone", "file"
template <>
std::optional<TranscriptionSource> fromString<TranscriptionSource>(QStringView text);
template <>
const QList<TranscriptionSource>& allCases<TranscriptionSource>();

// The label in the text export: "mic" or "file".
QString exportLabel(TranscriptionSource source);
