/*
 * Supplies the one shared list of translation languages. The settings tab adds the entries to its
 * picker in this order and finds the saved choice again by its code, so changing a code here
 * leaves settings that hold the old one without a selection.
 */
#include "windows/settings/TranslationTargets.h"

namespace TranslationTargets {

const QList<Target>& all()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Chinese appears once per script, since "zh" alone would not tell the two apart.
    static const QList<Target> targets{
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("zh-Hans"), QStringLiteral("中文 (简体)")},
        {QStringLiteral("zh-Hant"), QStringLiteral("中文 (繁體)")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("pl"), QStringLiteral("Polski")},
        {QStringLiteral("uk"), QStringLiteral("Українська")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("th"), QStringLiteral("ภาษาไทย")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("nl"), QStringLiteral("Nederlands")},
    };
    return targets;
}

}  // namespace TranslationTargets
