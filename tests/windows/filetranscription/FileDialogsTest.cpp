// Every file dialog of the program, real: it is opened, a file is chosen in it and it is
// accepted as the user does, and the caller must receive the choice. Run once with Qt's own
// widget dialog and once with the desktop's (GTK) dialog through its platform theme: the two
// report a choice through different signals.
#include "ViewTestSupport.h"
#include "WindowFixture.h"
#include "base/L10n.h"
#include "windows/filetranscription/FilePanels.h"
#include "windows/filetranscription/FileTranscriptionView.h"
#include "support/TempHome.h"
#include "windows/common/FileDialogs.h"
#include "windows/dictionary/DictionarySettingsView.h"
#include "windows/history/HistoryView.h"
#include "windows/speech/TextToSpeechView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Which dialog to open; what it hands back is written as a list of local paths ("none": it
// reported that nothing was chosen).
using Opener = std::function<void(QWidget* parent, std::function<void(const QStringList&)> answer)>;

Opener opener(const QString& operation)
{
    const FilePanels panels = FilePanels::standard();
    const auto one = [](std::function<void(const QStringList&)> answer) {
        return [answer](const std::optional<QUrl>& url) { answer(url ? QStringList{url->toLocalFile()} : QStringList{"none"}); };
    };
    const auto path = [](std::function<void(const QStringList&)> answer) {
        return [answer](const std::optional<QString>& file) { answer(file ? QStringList{*file} : QStringList{"none"}); };
    };
    if (operation == QLatin1String("media files"))
        return [panels](QWidget* parent, auto answer) {
            panels.chooseMediaFiles(parent, [answer](const QList<QUrl>& urls) {
                QStringList files;
                for (const QUrl& url : urls) files << url.toLocalFile();
                answer(files);
            });
        };
    if (operation == QLatin1String("text save"))
        return [panels, one](QWidget* parent, auto answer) { panels.chooseTextSaveURL(parent, QStringLiteral("talk.txt"), one(answer)); };
    if (operation == QLatin1String("audio save"))
        return [panels, one](QWidget* parent, auto answer) { panels.chooseAudioSaveURL(parent, QStringLiteral("talk.m4a"), one(answer)); };
    if (operation == QLatin1String("folder"))
        return [panels, one](QWidget* parent, auto answer) { panels.chooseFolder(parent, one(answer)); };
    if (operation == QLatin1String("save location"))  // history and dictionary export, spoken-text export
        return [path](QWidget* parent, auto answer) {
            FileDialogs::chooseSaveLocation(parent, QStringLiteral("Export History"), QStringLiteral("transcription-history.json"),
                                            QStringLiteral("JSON (*.json)"), QStringLiteral("json"), path(answer));
        };
    if (operation == QLatin1String("file to open"))  // dictionary import
        return [path](QWidget* parent, auto answer) {
            FileDialogs::chooseFileToOpen(parent, QStringLiteral("Import Dictionary"), QStringLiteral("JSON (*.json)"), path(answer));
        };
    qFatal("unknown dialog %s", qPrintable(operation));
}

// Whether the desktop's own dialog is expected in place of Qt's widget dialog.
bool platformDialog()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME");
}

// Chooses `path` in the dialog open under `parent` and accepts it, as the Open or Save button
// does; or cancels it. The desktop's dialog takes the choice a moment later, so acceptance is
// tried until the dialog has closed.
void answerDialog(QWidget& parent, const QString& path, bool accept)
{
    QPointer<QFileDialog> dialog;
    QTRY_VERIFY((dialog = parent.findChild<QFileDialog*>()) && dialog->isVisible());
    // A dialog shown by the platform leaves the Qt one off the screen.
    QCOMPARE(dialog->testAttribute(Qt::WA_DontShowOnScreen), platformDialog());
    if (!accept) {
        dialog->reject();
        return;
    }
    if (platformDialog()) {
        // A folder chooser answers with the folder it shows, as the user opens it and presses Select.
        if (QFileInfo(path).isDir()) dialog->setDirectory(path);
        else dialog->selectFile(path);
    } else {
        // Typed into the name field, as the user does (selectFile leaves a focused field alone).
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (dialog && dialog->isVisible()) static_cast<QDialog*>(dialog.data())->accept();  // what Open and Save do
            return !dialog || !dialog->isVisible();
        }(),
        20000);
}

}  // namespace

class FileDialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("exports")));
        for (const char* name : {"talk.wav", "words.json"}) {
            QFile file(m_dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void chosenFileReachesTheCaller_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("chosen");  // relative to the test folder
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("expected");  // relative to the test folder; "none" or empty as they stand
        QTest::newRow("media files") << "media files" << "talk.wav" << true << "talk.wav";
        QTest::newRow("text save") << "text save" << "result.txt" << true << "result.txt";
        QTest::newRow("audio save") << "audio save" << "spoken.m4a" << true << "spoken.m4a";
        QTest::newRow("folder") << "folder" << "exports" << true << "exports";
        QTest::newRow("save location") << "save location" << "history.json" << true << "history.json";
        QTest::newRow("file to open") << "file to open" << "words.json" << true << "words.json";
        QTest::newRow("save location cancelled") << "save location" << "history.json" << false << "none";
        QTest::newRow("folder cancelled") << "folder" << "exports" << false << "none";
    }

    void chosenFileReachesTheCaller()
    {
        QFETCH(QString, operation);
        QFETCH(QString, chosen);
        QFETCH(bool, accept);
        QFETCH(QString, expected);
        QWidget window;
        window.resize(640, 480);
        window.show();
        QList<QStringList> answers;
        opener(operation)(&window, [&](const QStringList& files) { answers << files; });
        answerDialog(window, m_dir.filePath(chosen), accept);
        if (QTest::currentTestFailed()) return;
        const QString want = expected == QLatin1String("none") ? expected : m_dir.filePath(expected);
        QTRY_COMPARE(answers, QList<QStringList>{QStringList{want}});
        QTRY_VERIFY(!window.findChild<QFileDialog*>());  // gone once answered
    }

    // Each panel of the file window says what it is for, in the interface language, in place of
    // the title Qt gives by mode ("Find Directory", "Save As").
    void fileWindowPanelsHaveTheirOwnTitles_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("title");
        QTest::newRow("media files") << "media files" << "Add Media Files";
        QTest::newRow("text save") << "text save" << "Save Transcript";
        QTest::newRow("audio save") << "audio save" << "Export Spoken Audio";
        QTest::newRow("folder") << "folder" << "Export All Transcripts to a Folder";
    }

    void fileWindowPanelsHaveTheirOwnTitles()
    {
        QFETCH(QString, operation);
        QFETCH(QString, title);
        QWidget window;
        window.show();
        opener(operation)(&window, [](const QStringList&) {});
        QPointer<QFileDialog> dialog;
        QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()) && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), title);
        dialog->reject();
        QTRY_VERIFY(!window.findChild<QFileDialog*>());
    }

    // The panels of the other windows too, each opened as its window opens it, in English and in
    // Russian.
    void toolWindowPanelsHaveTheirOwnTitles_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("title");
        const QLocale english(QLocale::English), russian(QLocale::Russian);
        QTest::newRow("history export") << "history export" << english << "Export History";
        QTest::newRow("dictionary import") << "dictionary import" << english << "Import Dictionary";
        QTest::newRow("dictionary export") << "dictionary export" << english << "Export Dictionary";
        QTest::newRow("spoken audio export") << "spoken audio export" << english << "Export Spoken Audio";
        QTest::newRow("history export, Russian") << "history export" << russian << "Экспорт истории";
        QTest::newRow("dictionary import, Russian") << "dictionary import" << russian << "Импорт словаря";
        QTest::newRow("dictionary export, Russian") << "dictionary export" << russian << "Экспорт словаря";
        QTest::newRow("spoken audio export, Russian") << "spoken audio export" << russian << "Экспорт озвучки";
    }

    void toolWindowPanelsHaveTheirOwnTitles()
    {
        QFETCH(QString, panel);
        QFETCH(QLocale, locale);
        QFETCH(QString, title);
        L10n::install(locale);
        const auto restore = qScopeGuard([] { L10n::install(QLocale(QLocale::English)); });
        WindowFixture fixture;
        std::unique_ptr<QWidget> window;
        if (panel == QLatin1String("history export")) {
            auto* view = new HistoryView(fixture.appState, fixture.history, *fixture.speech.service);
            window.reset(view);
            view->exportHistory(HistoryView::ExportFormat::Json);
        } else if (panel.startsWith(QLatin1String("dictionary"))) {
            auto* view = new DictionarySettingsView(fixture.appState);
            window.reset(view);
            if (panel.endsWith(QLatin1String("import"))) view->importDictionary();
            else view->exportDictionary();
        } else {
            window = std::make_unique<QWidget>();
            TextToSpeechView::chooseAudioSaveLocation(window.get(), QStringLiteral("tts-audio-001.m4a"), [](std::optional<QString>) {});
        }
        window->show();
        QPointer<QFileDialog> dialog;
        QTRY_VERIFY((dialog = window->findChild<QFileDialog*>()) && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), title);
        dialog->reject();
        QTRY_VERIFY(!window->findChild<QFileDialog*>());
    }

    // The spoken-audio export panel starts in the folder last chosen in a panel, else in the
    // documents folder, else at home: never in the program's working folder.
    void exportPanelStartsWhereTheUserLastChose()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray savedHome = qgetenv("HOME");
        const auto restore = qScopeGuard([savedHome] { qputenv("HOME", savedHome); });
        qputenv("HOME", QFile::encodeName(home.path()));
        QVERIFY(QDir::currentPath() != home.path());
        const QString exports = home.filePath(QStringLiteral("exports"));
        const QString documents = home.filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(exports));

        QWidget window;
        window.show();
        QList<std::optional<QString>> answers;
        QPointer<QFileDialog> dialog;
        const auto openPanel = [&] {
            TextToSpeechView::chooseAudioSaveLocation(&window, QStringLiteral("tts-audio-001.m4a"),
                                                      [&](std::optional<QString> file) { answers << file; });
            QTRY_VERIFY((dialog = window.findChild<QFileDialog*>()) && dialog->isVisible());
        };
        const auto startsIn = [&](const QString& folder) {
            openPanel();
            if (QTest::currentTestFailed()) return;
            QTRY_COMPARE(dialog->directory().absolutePath(), folder);
            dialog->reject();
            QTRY_VERIFY(!window.findChild<QFileDialog*>());
        };

        // A file chosen in the panel: its folder is where the next one starts.
        openPanel();
        answerDialog(window, QDir(exports).filePath(QStringLiteral("spoken.m4a")), true);
        if (QTest::currentTestFailed()) return;
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), std::optional(QDir(exports).filePath(QStringLiteral("spoken.m4a"))));
        QTRY_VERIFY(!window.findChild<QFileDialog*>());
        startsIn(exports);
        // That folder gone: the documents folder, or home without one.
        QVERIFY(QDir(exports).removeRecursively());
        startsIn(home.path());
        QVERIFY(QDir().mkpath(documents));
        startsIn(documents);
    }

    // A cancelled media panel answers nothing at all: the window waits for no answer.
    void cancelledMediaPanelAnswersNothing()
    {
        QWidget window;
        window.show();
        int answers = 0;
        opener(QStringLiteral("media files"))(&window, [&](const QStringList&) { ++answers; });
        answerDialog(window, QString(), false);
        QTRY_VERIFY(!window.findChild<QFileDialog*>());
        QCOMPARE(answers, 0);
    }

    // What the user meets: Select Files in the file window, a file chosen, Open: it is queued. A
    // named pipe chosen there is queued too, as a failed row that says what it is.
    void selectFilesQueuesTheChosenFile_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("recording") << false;
        QTest::newRow("named pipe") << true;
    }
    void selectFilesQueuesTheChosenFile()
    {
        QFETCH(bool, pipe);
        TempHome home;
        WindowFixture fixture;
        QString chosen = fixture.speechFile(QStringLiteral("greeting.wav"), QStringLiteral("Hello there."));
        QVERIFY(!chosen.isEmpty());
        if (pipe) {
            chosen = fixture.dir.filePath(QStringLiteral("stream.mp3"));
            QCOMPARE(::mkfifo(QFile::encodeName(chosen).constData(), 0600), 0);
        }
        FileTranscriptionView window(*fixture.coordinator, fixture.appState, *fixture.speech.service);
        window.show();
        QTest::mouseClick(child<QAbstractButton>(window, "selectFilesButton"), Qt::LeftButton);
        answerDialog(window, chosen, true);
        if (QTest::currentTestFailed()) return;
        QTRY_COMPARE(fixture.coordinator->files().size(), 1);
        const TranscriptionFile file = fixture.coordinator->files().first();
        QCOMPARE(file.filename(), QFileInfo(chosen).fileName());
        QCOMPARE(file.error.has_value(), pipe);
        if (pipe) QCOMPARE(*file.error, QStringLiteral("Not a regular file: a pipe, a device or a folder."));
        QTRY_VERIFY(shown(window, "fileList"));
    }
};

QTEST_MAIN(FileDialogsTest)
#include "FileDialogsTest.moc"
