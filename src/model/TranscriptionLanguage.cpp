#include "model/TranscriptionLanguage.h"

#include "base/L10n.h"

QString toString(TranscriptionLanguage language)
{
    switch (language) {
    case TranscriptionLanguage::Russian: return QStringLiteral("ru");
    case TranscriptionLanguage::English: return QStringLiteral("en");
    case TranscriptionLanguage::Spanish: return QStringLiteral("es");
    case TranscriptionLanguage::Auto: return QStringLiteral("auto");
    }
    return QStringLiteral("auto");
}

template <>
std::optional<TranscriptionLanguage> fromString<TranscriptionLanguage>(QStringView text)
{
    for (TranscriptionLanguage language : allCases<TranscriptionLanguage>())
        if (text == toString(language)) return language;
    return std::nullopt;
}

template <>
const QList<TranscriptionLanguage>& allCases<TranscriptionLanguage>()
{
    static const QList<TranscriptionLanguage> cases{TranscriptionLanguage::Russian, TranscriptionLanguage::English,
                                                    TranscriptionLanguage::Spanish, TranscriptionLanguage::Auto};
    return cases;
}

const char* nameKey(TranscriptionLanguage language)
{
    switch (language) {
    case TranscriptionLanguage::Russian: return QT_TRID_NOOP("language.russian");
    case TranscriptionLanguage::English: return QT_TRID_NOOP("language.english");
    case TranscriptionLanguage::Spanish: return QT_TRID_NOOP("language.spanish");
    case TranscriptionLanguage::Auto: return QT_TRID_NOOP("language.auto");
    }
    return "language.auto";
}

QString displayName(TranscriptionLanguage language)
{
    return L10n::text(nameKey(language));
}

std::optional<QString> recognitionCode(TranscriptionLanguage language)
{
    if (language == TranscriptionLanguage::Auto) return std::nullopt;
    return toString(language);
}
