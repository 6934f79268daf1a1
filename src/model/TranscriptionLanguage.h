#pragma once

#include "model/EnumStrings.h"

#include <QString>

#include <optional>

// The language of live dictation. The raw value is the stored form and, except for Auto, the code
// handed to the recogniser.
enum class TranscriptionLanguage { Russian, English, Spanish, Auto };

QString toString(TranscriptionLanguage language);  // "ru", "en", "es", "auto"
template <>
std::optional<TranscriptionLanguage> fromString<TranscriptionLanguage>(QStringView text);
template <>
const QList<TranscriptionLanguage>& allCases<TranscriptionLanguage>();

const char* nameKey(TranscriptionLanguage language);  // "language.russian", …
QString displayName(TranscriptionLanguage language);
// The code for the recogniser; none for Auto, which lets the recogniser detect the language.
std::optional<QString> recognitionCode(TranscriptionLanguage language);
