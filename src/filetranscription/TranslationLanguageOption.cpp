/*
 * Keeps the code, own name and prompt name of each target language in one constant table, from
 * which all the lookups here are answered. Going from an option to its strings is a direct index
 * by enum value, so the rows must stand in the order of the enum; going from a code to an option
 * is a search through the rows.
 */
#include "filetranscription/TranslationLanguageOption.h"

#include <array>

namespace {

struct Row {
    TranslationLanguageOption option;
    const char* code;
    const char* displayName;  // UTF-8
    const char* promptName;
};

constexpr std::array<Row, 20> kRows{{
    {TranslationLanguageOption::English, "en", "English", "English"},
    {TranslationLanguageOption::Russian, "ru", "Русский", "Russian"},
    {TranslationLanguageOption::Spanish, "es", "Español", "Spanish"},
    {TranslationLanguageOption::French, "fr", "Français", "French"},
    {TranslationLanguageOption::German, "de", "Deutsch", "German"},
    {TranslationLanguageOption::Italian, "it", "Italiano", "Italian"},
    {TranslationLanguageOption::Portuguese, "pt", "Português", "Portuguese"},
    {TranslationLanguageOption::Japanese, "ja", "日本語", "Japanese"},
    {TranslationLanguageOption::Korean, "ko", "한국어", "Korean"},
    {TranslationLanguageOption::ChineseSimplified, "zh-Hans", "中文 (简体)", "Simplified Chinese"},
    {TranslationLanguageOption::ChineseTraditional, "zh-Hant", "中文 (繁體)", "Traditional Chinese"},
    {TranslationLanguageOption::Arabic, "ar", "العربية", "Arabic"},
    {TranslationLanguageOption::Hindi, "hi", "हिन्दी", "Hindi"},
    {TranslationLanguageOption::Turkish, "tr", "Türkçe", "Turkish"},
    {TranslationLanguageOption::Polish, "pl", "Polski", "Polish"},
    {TranslationLanguageOption::Ukrainian, "uk", "Українська", "Ukrainian"},
    {TranslationLanguageOption::Vietnamese, "vi", "Tiếng Việt", "Vietnamese"},
    {TranslationLanguageOption::Thai, "th", "ภาษาไทย", "Thai"},
    {TranslationLanguageOption::Indonesian, "id", "Bahasa Indonesia", "Indonesian"},
    {TranslationLanguageOption::Dutch, "nl", "Nederlands", "Dutch"},
}};
// Dutch is the last enumerator with value 19, so the size must be 20. This catches a language
// added after Dutch only once Dutch is replaced here by the new last one, and it does not check
// the order of the rows.
static_assert(kRows.size() == size_t(TranslationLanguageOption::Dutch) + 1);

const Row& row(TranslationLanguageOption option)
{
    // Spanish has value 2 and so reads kRows[2], the "es" row. There is no range check: the option
    // must be a real enumerator.
    return kRows[size_t(option)];
}

}  // namespace

QString toString(TranslationLanguageOption option)
{
    return QString::fromLatin1(row(option).code);
}

QString displayName(TranslationLanguageOption option)
{
    // These names go beyond Latin-1 ("Русский", "日本語"), so they are decoded as UTF-8; the codes
    // and prompt names are plain ASCII.
    return QString::fromUtf8(row(option).displayName);
}

QString promptName(TranslationLanguageOption option)
{
    return QString::fromLatin1(row(option).promptName);
}

template <>
std::optional<TranslationLanguageOption> fromString<TranslationLanguageOption>(QStringView text)
{
    // The whole code must match: "zh-Hans" gives ChineseSimplified, while "zh" alone matches no
    // row and gives none.
    for (const Row& each : kRows)
        if (text == QLatin1String(each.code)) return each.option;
    return std::nullopt;
}

template <>
const QList<TranslationLanguageOption>& allCases<TranslationLanguageOption>()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order is that of the table.
    static const QList<TranslationLanguageOption> cases = [] {
        QList<TranslationLanguageOption> list;
        for (const Row& each : kRows) list.append(each.option);
        return list;
    }();
    return cases;
}
