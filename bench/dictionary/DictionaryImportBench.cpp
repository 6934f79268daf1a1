// Import of a large dictionary file (about 5.6 MB: 34,000 terms and 44,000 replacements) into a
// dictionary that already holds 2,000 of each: the editor's import alone (the file read and parsed
// on its thread, the merge and the save), the click in the view (which only starts the read), and
// the click until the import has been merged and the window laid out and drawn. Offscreen.
//   bench-dictionary-import [TERMS REPLACEMENTS]
#include "base/L10n.h"
#include "model/AppState.h"
#include "support/TempHome.h"
#include "windows/dictionary/DictionaryEditor.h"
#include "windows/dictionary/DictionarySettingsView.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPushButton>

#include <cstdio>

namespace {

DictionaryConfig generated(int terms, int replacements, const QString& prefix)
{
    DictionaryConfig config;
    for (int i = 0; i < terms; ++i) config.promptTerms << QStringLiteral("%1 term number %2").arg(prefix).arg(i);
    for (int i = 0; i < replacements; ++i)
        config.replacements << DictionaryEntry{QUuid::createUuid(), QStringLiteral("%1 spoken form %2").arg(prefix).arg(i),
                                               QStringLiteral("Written Form %1").arg(i)};
    return config;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    L10n::install(QLocale(QLocale::English));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int terms = argc > 2 ? std::atoi(argv[1]) : 32000;
    const int replacements = argc > 2 ? std::atoi(argv[2]) : 42000;

    TempHome home;
    const QString path = home.filePath(QStringLiteral("dictionary.json"));
    {
        // The existing entries appear in the file too, as an export merged back would have them.
        DictionaryConfig file = generated(terms, replacements, QStringLiteral("imported"));
        const DictionaryConfig existing = generated(2000, 2000, QStringLiteral("existing"));
        file.promptTerms += existing.promptTerms;
        file.replacements += existing.replacements;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(file.toJson()).toJson(QJsonDocument::Compact)) < 0) return 1;
    }
    std::printf("file: %.1f MB, %d terms, %d replacements, into 2000 of each\n", QFileInfo(path).size() / 1e6, terms + 2000,
                replacements + 2000);
    std::printf("%-28s %10s\n", "configuration", "seconds");

    const auto freshState = [] {
        auto state = std::make_unique<AppState>();
        state->updateSettings([](UserSettings& settings) { settings.dictionary = generated(2000, 2000, QStringLiteral("existing")); });
        return state;
    };
    {
        auto state = freshState();
        DictionaryEditor editor(*state);
        QElapsedTimer timer;
        timer.start();
        const auto imported = QCoro::waitFor(editor.importFile(path));
        std::printf("%-28s %10.2f\n", "editor: read, merge, save", timer.nsecsElapsed() / 1e9);
        if (!imported) return 1;
    }
    {
        auto state = freshState();
        DictionarySettingsView view(*state, [&](QWidget*, const QString&, FileDialogs::Answer done) { done(path); }, nullptr);
        view.resize(480, 500);
        view.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.findChild<QPushButton*>(QStringLiteral("dictionaryImport"))->click();
        std::printf("%-28s %10.2f\n", "view: the click", timer.nsecsElapsed() / 1e9);
        while (state->settings().dictionary.promptTerms.size() != terms + 2000) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        (void)view.grab();
        std::printf("%-28s %10.2f\n", "view: click until drawn", timer.nsecsElapsed() / 1e9);
        if (state->settings().dictionary.promptTerms.size() != terms + 2000) return 1;
    }
    return 0;
}
