#include "base/L10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include <memory>
#include <vector>

namespace L10n {
namespace {

std::vector<std::unique_ptr<QTranslator>>& installed()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

void loadLanguage(const QString& language)
{
    const QDir dir(QStringLiteral(":/i18n"));
    const QStringList files = dir.entryList({QStringLiteral("*_%1.qm").arg(language)}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(dir.filePath(file)) && QCoreApplication::installTranslator(translator.get()))
            installed().push_back(std::move(translator));
    }
}

}  // namespace

void install(const QLocale& locale)
{
    for (auto& translator : installed()) QCoreApplication::removeTranslator(translator.get());
    installed().clear();
    // Translators installed later are asked first, so the locale's texts win over English.
    loadLanguage(QStringLiteral("en"));
    const QString language = QLocale::languageToCode(locale.language());
    if (!language.isEmpty() && language != QLatin1String("en")) loadLanguage(language);
}

QString text(const char* key)
{
    return qtTrId(key);
}

}  // namespace L10n
