#pragma once

#include <QString>

#include <optional>

// Guesses the dominant language of a text (CLD2). Stateless and safe from any thread.
namespace LanguageRecognizer {

// The language's code: "ru", "en", or the recogniser's code for any other ("es", "de",
// "zh-Hant"). None when the text is empty, when no language wins reliably, or when it is unknown.
std::optional<QString> dominantLanguage(const QString& text);

}  // namespace LanguageRecognizer
