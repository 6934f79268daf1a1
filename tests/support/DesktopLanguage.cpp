/*
 * Switches Qt's locale, the catalogue and the C library's messages together, and puts them back in
 * the destructor. The environment variables must be set before setlocale(), which reads LOCPATH to
 * find the compiled locale.
 */
#include "support/DesktopLanguage.h"

#include "base/L10n.h"
#include "support/CompiledLocale.h"

#include <QFile>
#include <QLocale>

#include <clocale>

DesktopLanguage::DesktopLanguage(const QString& language) : m_previousMessages(std::setlocale(LC_MESSAGES, nullptr))
{
    const bool english = language == QLatin1String("en");
    // QLocale completes a bare language with a territory: "ru" becomes "ru_RU.UTF-8".
    const QString name = english ? QStringLiteral("C.UTF-8") : QLocale(language).name() + QStringLiteral(".UTF-8");
    // Qt's and ours whatever the C library can be given.
    QLocale::setDefault(QLocale(language));
    L10n::install(QLocale(language));
    const QString folder = english ? QString() : compiledLocaleFolder(name);
    // Leaves m_active false and the environment untouched.
    if (!english && folder.isEmpty()) return;
    if (!english) m_path.emplace("LOCPATH", QFile::encodeName(folder));
    // glibc's messages follow LANGUAGE before the locale, even under C.UTF-8.
    m_language.emplace("LANGUAGE", english ? QByteArray() : language.toUtf8());
    m_active = std::setlocale(LC_MESSAGES, name.toUtf8().constData()) != nullptr;
}

DesktopLanguage::~DesktopLanguage()
{
    std::setlocale(LC_MESSAGES, m_previousMessages.c_str());
    QLocale::setDefault(QLocale(QLocale::English));
    L10n::install(QLocale(QLocale::English));
}
