/*
 * Answers every question about the dictation language from one table that ties each enumerator to
 * its stored text and catalogue key. The stored text doubles as the recogniser's code, so changing
 * it in a row changes both.
 */
#include "model/TranscriptionLanguage.h"

namespace {

constexpr EnumRow<TranscriptionLanguage> rows[] = {
    {TranscriptionLanguage::Russian, "ru", QT_TRID_NOOP("language.russian")},
    {TranscriptionLanguage::English, "en", QT_TRID_NOOP("language.english")},
    {TranscriptionLanguage::Spanish, "es", QT_TRID_NOOP("language.spanish")},
    {TranscriptionLanguage::Auto, "auto", QT_TRID_NOOP("language.auto")},
};
// Auto is the last enumerator; a case added after it belongs in the table and in this check.
static_assert(isCompleteTable(rows, TranscriptionLanguage::Auto));

}  // namespace

QString toString(TranscriptionLanguage language) { return EnumTable::stored(rows, language); }

template <>
std::optional<TranscriptionLanguage> fromString<TranscriptionLanguage>(QStringView text)
{
    return EnumTable::parse(rows, text);
}

template <>
const QList<TranscriptionLanguage>& allCases<TranscriptionLanguage>()
{
    static const QList<TranscriptionLanguage> cases = EnumTable::cases(rows);
    return cases;
}

const char* nameKey(TranscriptionLanguage language) { return EnumTable::row(rows, language).nameKey; }
QString displayName(TranscriptionLanguage language) { return EnumTable::name(rows, language); }

std::optional<QString> recognitionCode(TranscriptionLanguage language)
{
    // Without this the stored word "auto" would go out as if it were a language code.
    if (language == TranscriptionLanguage::Auto) return std::nullopt;
    return toString(language);
}
