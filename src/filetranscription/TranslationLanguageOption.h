#pragma once

#include "model/EnumStrings.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The languages results can be translated into. The code is what the settings store
// (`translationTargetLanguage`); the display name is the language's own name, shown as it is in
// every interface language (not a catalogue key).
enum class TranslationLanguageOption {
    English, Russian, Spanish, French, German, Italian, Portuguese, Japanese, Korean, ChineseSimplified,
    ChineseTraditional, Arabic, Hindi, Turkish, Polish, Ukrainian, Vietnamese, Thai, Indonesian, Dutch,
};

// "en", "zh-Hans", …
QString toString(TranslationLanguageOption option);
// The language's own name ("Deutsch").
QString displayName(TranslationLanguageOption option);
// The English name the translation prompt uses ("German", "Chinese (Simplified)").
QString promptName(TranslationLanguageOption option);

// Exactly the twenty codes, letter case included.
template <>
std::optional<TranslationLanguageOption> fromString<TranslationLanguageOption>(QStringView text);
template <>
const QList<TranslationLanguageOption>& allCases<TranslationLanguageOption>();
