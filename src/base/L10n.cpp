#include "base/L10n.h"

#include "base/EnglishMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcL10n, "com.parlanscribe.L10n")

namespace L10n {
namespace {

std::vector<std::unique_ptr<QTranslator>>& installed()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

// Every catalogue shipped for a language, loaded but not installed.
std::vector<std::unique_ptr<QTranslator>> loadCatalogues(const QString& language)
{
    std::vector<std::unique_ptr<QTranslator>> loaded;
    const QDir dir(QStringLiteral(":/i18n"));
    for (const QString& file : dir.entryList({QStringLiteral("*_%1.qm").arg(language)}, QDir::Files, QDir::Name)) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(dir.filePath(file))) loaded.push_back(std::move(translator));
    }
    return loaded;
}

// The English catalogue's translators, loaded once and never installed, for EnglishScope.
const std::vector<std::unique_ptr<QTranslator>>& english()
{
    static const std::vector<std::unique_ptr<QTranslator>> translators = loadCatalogues(QStringLiteral("en"));
    return translators;
}

thread_local bool t_english = false;

void installTranslator(std::unique_ptr<QTranslator> translator)
{
    if (QCoreApplication::installTranslator(translator.get())) installed().push_back(std::move(translator));
}

void loadLanguage(const QString& language)
{
    for (auto& translator : loadCatalogues(language)) installTranslator(std::move(translator));
}

// Qt's own texts (file dialogs, standard buttons, context menus) from the translations installed
// with Qt; "qt_<language>" names qtbase's and the other modules' catalogues.
void loadQtLanguage(const QString& language)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qt_") + language, folder)) installTranslator(std::move(translator));
    else qCWarning(lcL10n).noquote() << QStringLiteral("Qt's own texts stay in English: Qt's translations hold no qt_%1.").arg(language);
}

}  // namespace

QString dataSize(qint64 bytes)
{
    // Decimal, as the model hub lists its files.
    const QLocale locale = t_english ? QLocale(QLocale::English) : QLocale();
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString number(double value, int decimals)
{
    const QLocale locale = t_english ? QLocale(QLocale::English) : QLocale();
    return locale.toString(value, 'f', decimals);
}

QString seconds(double value, int decimals)
{
    return text(QT_TRID_NOOP("unit.seconds %1")).arg(number(value, decimals));
}

QString times(double value, int decimals)
{
    return text(QT_TRID_NOOP("unit.times %1")).arg(number(value, decimals));
}

QString percent(double percentage)
{
    return text(QT_TRID_NOOP("unit.percent %1")).arg(number(percentage, 0));
}

QString systemErrorText(int error)
{
    if (t_english) return QString::fromStdString(englishErrorText(error));
    return QString::fromLocal8Bit(std::strerror(error));
}

QString localisedSystemTexts(QString detail)
{
    if (t_english || detail.isEmpty()) return detail;
    // The longest first: "No such device" must not take the start of "No such device or address".
    static const std::vector<std::pair<QString, int>> english = [] {
        std::vector<std::pair<QString, int>> texts;
        for (int error = 1; error < 256; ++error)
            if (const char* text = ::strerrordesc_np(error)) texts.emplace_back(QString::fromLatin1(text), error);
        std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return texts;
    }();
    for (const auto& [text, error] : english)
        if (detail.contains(text)) detail.replace(text, systemErrorText(error));
    return detail;
}

void install(const QLocale& locale)
{
    for (auto& translator : installed()) QCoreApplication::removeTranslator(translator.get());
    installed().clear();
    // Translators installed later are asked first, so the locale's texts win over English.
    loadLanguage(QStringLiteral("en"));
    const QString language = QLocale::languageToCode(locale.language());
    if (language.isEmpty() || language == QLatin1String("en")) return;
    const std::size_t ours = installed().size();
    loadLanguage(language);
    // Only beside a catalogue of ours: a window in English keeps Qt's buttons English too.
    if (installed().size() > ours) loadQtLanguage(language);
}

QString text(const char* key)
{
    if (t_english) {
        for (const auto& translator : english()) {
            const QString found = translator->translate("", key);
            if (!found.isEmpty()) return found;
        }
        return QString::fromUtf8(key);
    }
    return qtTrId(key);
}

EnglishScope::EnglishScope() : m_previous(t_english)
{
    t_english = true;
}

EnglishScope::~EnglishScope()
{
    t_english = m_previous;
}

}  // namespace L10n
