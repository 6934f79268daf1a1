/*
 * Turns a text into a language code through CLD2, or into nothing when no dependable answer comes
 * back.
 */
#include "platform/text/LanguageRecognizer.h"

#include <cld2/public/compact_lang_det.h>

namespace LanguageRecognizer {

std::optional<QString> dominantLanguage(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) return std::nullopt;
    bool reliable = false;
    int validPrefix = 0;
    // The `true` declares plain text, so CLD2 does not skip anything as HTML markup.
    const CLD2::Language language = CLD2::DetectLanguageCheckUTF8(utf8.constData(), static_cast<int>(utf8.size()), true, &reliable, &validPrefix);
    // A guess CLD2 itself marks unreliable is dropped here.
    if (!reliable || language == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
    const char* code = CLD2::LanguageCode(language);
    if (!code || !*code) return std::nullopt;
    return QString::fromLatin1(code);
}

}  // namespace LanguageRecognizer
