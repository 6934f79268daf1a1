/*
 * Checks that the menu and the launcher window follow the application state and pass the user's
 * choices on as callbacks. Apart from the one on lastCharacters, the tests build fresh state
 * objects with a view over them, change the state through its setters and read the result from
 * actions and labels found by object name. The menu is not popped up, so its contents are judged
 * by their visibility flags. In the other direction a test triggers an action and looks at the
 * recorded calls or the changed state. Where the launcher matters, a MenuBarExtra is put on the
 * same view.
 */
#include "app/LauncherWindow.h"
#include "app/MenuBarExtra.h"
#include "app/MenuBarView.h"
#include "base/L10n.h"
#include "dictation/HotkeyManager.h"
#include "dictation/UpdateManager.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "model/UserSettings.h"
#include "platform/session/DesktopSession.h"
#include "support/LocalHttpServer.h"
#include "support/SavedSettings.h"
#include "support/TempHome.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// QTest keeps each table cell in a QVariant, so a custom type needs this declaration before it can
// be a column or be read back with QFETCH.
Q_DECLARE_METATYPE(PipelineStatus)

namespace {

// Everything a menu needs, built in declaration order and destroyed in reverse. The order matters:
// hotkeys reads the settings of appState and uses *session, and view takes the four objects before
// it, so none of them may move below their user.
struct Fixture {
    TempHome home;
    AppState appState;
    TranscriptionHistoryManager history;
    // The null URL stands for a build without a release feed; the tests of the update entry that
    // need a feed build their own manager.
    UpdateManager updates{QUrl(), QStringLiteral("1.0")};
    std::unique_ptr<DesktopSession> session = createDesktopSession();
    HotkeyManager hotkeys{appState.settings().hotkey, *session};
    // Declared before view because the callbacks given to view append here through the captured
    // this; it therefore also outlives the view.
    QStringList calls;
    // The callbacks are matched by position, so a new one has to be put in at the place where the
    // view's list expects it. Each adds one distinct word to calls, which lets a test see which
    // ran, how often and in what order.
    MenuBarView view{appState, history, updates, hotkeys,
                     {[this] { calls << QStringLiteral("toggle"); }, [this] { calls << QStringLiteral("file"); },
                      [this] { calls << QStringLiteral("tts"); }, [this] { calls << QStringLiteral("dictionary"); },
                      [this] { calls << QStringLiteral("history"); }, [this] { calls << QStringLiteral("settings"); },
                      [this] { calls << QStringLiteral("quit"); }, [this] { calls << QStringLiteral("retry"); }}};

    // findChild searches the whole tree below the menu and gives null for an unknown name. The
    // callers use the result unchecked, so renaming an object in the view crashes these tests
    // instead of failing a comparison.
    QAction* action(const QString& name) { return view.menu()->findChild<QAction*>(name); }
    QLabel* label(const char* name) { return view.menu()->findChild<QLabel*>(QLatin1String(name)); }
    // This is the action's own flag, which does not depend on the menu being open.
    bool shows(const QString& name) { return action(name)->isVisible(); }
};

}  // namespace

// QTest runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the test of the same name, which then runs once per row.
class MenuBarViewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests and their tables, some of which already call L10n::text. The
    // literal texts expected below, such as "Start Dictation", hold for English alone.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    // One row per status. The toggle reads "Stop" in the three rows where a dictation is under way
    // and "Start" in the others, including loading and error. The last column is a text key, not
    // the text itself.
    void followsTheDictationStatus_data()
    {
        QTest::addColumn<PipelineStatus>("status");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("dot");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QString>("statusLine");

        // Shared by the recording, transcribing, retranscribing and error rows: the dot's colour
        // alone does not tell an error from a dictation, the icon does.
        const QColor red(0xe5, 0x48, 0x4d);
        const QString start = QStringLiteral("Start Dictation (Ctrl+Shift+Space)");
        const QString stop = QStringLiteral("Stop Dictation (Ctrl+Shift+Space)");
        QTest::newRow("idle") << PipelineStatus::idle() << QStringLiteral("MenuBarIcon") << QColor(0x8e, 0x8e, 0x93) << start << QStringLiteral("status.idle");
        QTest::newRow("loading") << PipelineStatus::loading() << QStringLiteral("MenuBarIcon") << QColor(0xf5, 0x9e, 0x0b) << start << QStringLiteral("status.loading");
        QTest::newRow("inserting") << PipelineStatus::inserting() << QStringLiteral("MenuBarIcon") << QColor(0x30, 0xa4, 0x6c) << start << QStringLiteral("status.inserting");
        QTest::newRow("recording") << PipelineStatus::recording() << QStringLiteral("MenuBarIconActive") << red << stop << QStringLiteral("status.recording");
        QTest::newRow("transcribing") << PipelineStatus::transcribing() << QStringLiteral("MenuBarIconActive") << red << stop << QStringLiteral("status.transcribing");
        QTest::newRow("retranscribing") << PipelineStatus::retranscribing() << QStringLiteral("MenuBarIconActive") << red << stop << QStringLiteral("status.retranscribing");
        QTest::newRow("error") << PipelineStatus::error(AppError::modelNotFound(QStringLiteral("tiny"))) << QStringLiteral("MenuBarIconError")
                               << red << start << QStringLiteral("");
    }

    // Sets one status and checks every place that shows it: the icon name, the dot's colour, the
    // toggle's label, the status line in the menu and the one in the launcher.
    void followsTheDictationStatus()
    {
        QFETCH(PipelineStatus, status);
        QFETCH(QString, icon);
        QFETCH(QColor, dot);
        QFETCH(QString, toggle);
        QFETCH(QString, statusLine);

        Fixture f;
        // With false as the last argument there is no tray icon, and the launcher window takes its
        // place.
        MenuBarExtra extra(f.appState, f.view, false);
        // Without a loaded model the idle row would read "Speech model not loaded" instead of the
        // text of status.idle.
        f.appState.setModelLoaded(true);
        f.appState.setPipelineStatus(status);
        QCOMPARE(extra.currentIconName(), icon);
        QCOMPARE(MenuBarView::statusColor(status.kind()), dot);
        QCOMPARE(f.action(QStringLiteral("toggleRecording"))->text(), toggle);
        // A row without a key takes its expected text from the error the status carries; the
        // others look the key up.
        const QString expectedLine = statusLine.isEmpty() ? status.appError()->errorDescription() : L10n::text(qPrintable(statusLine));
        QCOMPARE(f.label("statusText")->text(), expectedLine);
        // Expected and shown text may come from the same lookup, so a missing translation could
        // give the bare key on both sides and still compare equal. This check catches that.
        QVERIFY(!expectedLine.startsWith(QLatin1String("status.")) && !expectedLine.startsWith(QLatin1String("error.")));
        QCOMPARE(extra.launcherWindow()->findChild<QLabel*>(QStringLiteral("launcherStatus"))->text(), expectedLine);

        f.action(QStringLiteral("toggleRecording"))->trigger();  // dispatching by status is the callback's job
        // Comparing the whole list also fails on a second call or on another callback running as
        // well.
        QCOMPARE(f.calls, QStringList{QStringLiteral("toggle")});

        // The label shows the combination in force; a stored key without one here shows none.
        f.appState.updateSettings([](UserSettings& s) { s.hotkey.modifiers = HotkeyConfig::optionFlag; });
        // Only the modifiers changed, so the key is still Space. Checking the end of the text
        // leaves the "Start" or "Stop" part out of it, and shows that a settings change alone
        // refreshes the label.
        QVERIFY(f.action(QStringLiteral("toggleRecording"))->text().endsWith(QLatin1String(" (Alt+Space)")));
        f.appState.updateSettings([](UserSettings& s) { s.hotkey.keyCode = 0x3F; });  // the Fn key
        // The modifier is still Alt from the step before; the label drops the whole bracket rather
        // than show a modifier without its key.
        QVERIFY(!f.action(QStringLiteral("toggleRecording"))->text().contains(QLatin1Char('(')));
    }

    // Pairs the object name of an entry with the word its callback records. The two differ for
    // transcribeFile, which records "file", and textToSpeech, which records "tts".
    void toolEntriesCallTheirCallbacks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("call");
        QTest::newRow("history") << QStringLiteral("history") << QStringLiteral("history");
        QTest::newRow("transcribe file") << QStringLiteral("transcribeFile") << QStringLiteral("file");
        QTest::newRow("text to speech") << QStringLiteral("textToSpeech") << QStringLiteral("tts");
        QTest::newRow("dictionary") << QStringLiteral("dictionary") << QStringLiteral("dictionary");
        QTest::newRow("settings") << QStringLiteral("settings") << QStringLiteral("settings");
        QTest::newRow("quit") << QStringLiteral("quit") << QStringLiteral("quit");
    }

    // The fixture is new for each row, so calls starts empty and must hold exactly the one word
    // afterwards. A pair of callbacks swapped in the view's list shows up here.
    void toolEntriesCallTheirCallbacks()
    {
        QFETCH(QString, entry);
        QFETCH(QString, call);
        Fixture f;
        QVERIFY(f.action(entry)->isEnabled());
        f.action(entry)->trigger();
        QCOMPARE(f.calls, QStringList{call});
    }

    // Walks one fixture through the section's states in turn: hidden, live text, then the newest
    // record. The steps build on each other, as both the live text and the record stay set once
    // given.
    void transcriptionSectionShowsLiveTextOrTheNewestRecord()
    {
        Fixture f;
        // Nothing recorded and not dictating: no section at all.
        QVERIFY(!f.shows(QStringLiteral("lastTranscription")));
        // isVisible would be false for any widget in a menu that is not open. isVisibleTo asks
        // whether it would show if the menu did, and asking the label's parent covers the section
        // that holds it.
        QVERIFY(!f.label("transcriptionHeader")->parentWidget()->isVisibleTo(f.view.menu()));

        f.appState.setPipelineStatus(PipelineStatus::recording());
        QCOMPARE(f.label("transcriptionHeader")->text(), L10n::text("menu.transcription"));
        // Dictation has begun but no text has arrived yet, so a placeholder fills the label.
        QCOMPARE(f.label("liveText")->text(), L10n::text("common.speaking"));
        // 200 characters, of which the label keeps the last 80. The first 120 are a different
        // letter, so keeping the beginning, or one character too many, would let an x through.
        const QString live = QStringLiteral("x").repeated(120) + QStringLiteral("y").repeated(80);
        f.appState.setCurrentTranscription(live);
        QCOMPARE(f.label("liveText")->text(), QStringLiteral("y").repeated(80));

        const QString record = QStringLiteral("Tom & Jerry met at noon.");
        f.history.addRecord(record, QStringLiteral("en"), TranscriptionSource::Microphone);
        QVERIFY(!f.shows(QStringLiteral("lastTranscription")));  // live text wins while dictating

        // Loading, inserting and error show the newest record, not the live text.
        for (const PipelineStatus& status : {PipelineStatus::loading(), PipelineStatus::inserting(), PipelineStatus::idle()}) {
            // The live text set above is not cleared, so it is the status alone that has to bring
            // the record back.
            f.appState.setPipelineStatus(status);
            QVERIFY(f.shows(QStringLiteral("lastTranscription")));
            QVERIFY(!f.label("liveText")->parentWidget()->isVisibleTo(f.view.menu()));
            QCOMPARE(f.label("transcriptionHeader")->text(), L10n::text("menu.lastTranscription"));
        }
        // "&" is shown as it is, not taken as a mnemonic.
        QCOMPARE(f.action(QStringLiteral("lastTranscription"))->text(), QStringLiteral("Tom && Jerry met at noon."));
    }

    // The menu shows a shortened record, but choosing it has to copy the full one.
    void copyingPutsTheWholeRecordOnTheClipboardAsPlainText()
    {
        Fixture f;
        // 12 + 150 = 162 characters, long enough for the menu to shorten it.
        const QString record = QStringLiteral("Long record ") + QStringLiteral("z").repeated(150);
        f.history.addRecord(record, std::nullopt, TranscriptionSource::File);
        // Makes sure the entry really is cut; otherwise the clipboard check below could pass by
        // copying the entry's own text.
        QVERIFY(f.action(QStringLiteral("lastTranscription"))->text().size() < record.size());
        f.action(QStringLiteral("lastTranscription"))->trigger();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), record);
        // This format asks KDE's clipboard manager to treat the content as a secret. A record the
        // user copies on purpose carries no such mark.
        QVERIFY(!data->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
    }

    // Follows one choice through the whole chain: action, settings in memory, check marks, change
    // signal and the file on disk.
    void choosingALanguageMovesTheCheckAndSavesTheSettings()
    {
        Fixture f;
        // Russian is the language in fresh settings; the test needs a start other than the English
        // it chooses.
        QVERIFY(f.action(QStringLiteral("language.ru"))->isChecked());
        // Connected before the trigger, so the count covers the choice from its start; the choice
        // must give one signal, not one per action that changes its check.
        QSignalSpy settingsChanged(&f.appState, &AppState::settingsChanged);
        f.action(QStringLiteral("language.en"))->trigger();
        QVERIFY(f.appState.settings().language == TranscriptionLanguage::English);
        QVERIFY(f.action(QStringLiteral("language.en"))->isChecked());
        QVERIFY(!f.action(QStringLiteral("language.ru"))->isChecked());
        QCOMPARE(settingsChanged.count(), 1);
        // Looks for the raw bytes, so it depends on the file being written as compact JSON,
        // without a blank after the colon. The load below then checks the reading side.
        QVERIFY(savedSettingsFile(f.appState).contains("\"language\":\"en\""));
        QVERIFY(UserSettings::load().language == TranscriptionLanguage::English);
    }

    // The entry is off until the manager is started and has first reported, on when idle, off
    // again during a check and on once that ends. The objects are built here rather than by
    // Fixture because the manager needs the local server's address.
    void updateEntryFollowsWhetherACheckIsPossible()
    {
        LocalHttpServer server;
        // The feed offers the version the manager is given as its own, so the check finds nothing
        // newer.
        server.setBody("/feed.json", "{\"version\":\"1.0\",\"url\":\"https://example.org/\"}");
        TempHome home;
        AppState appState;
        TranscriptionHistoryManager history;
        UpdateManager updates(QUrl(QString::fromStdString(server.url("/feed.json"))), QStringLiteral("1.0"));
        const std::unique_ptr<DesktopSession> session = createDesktopSession();
        HotkeyManager hotkeys(appState.settings().hotkey, *session);
        // No callbacks are given, as this test triggers nothing but the update check.
        MenuBarView view(appState, history, updates, hotkeys, {});
        QAction* check = view.menu()->findChild<QAction*>(QStringLiteral("checkForUpdates"));
        QVERIFY(!check->isEnabled());
        updates.start();
        QVERIFY(!check->isEnabled());  // not before the first report
        // The report arrives through the event loop; QTRY_VERIFY keeps that running until the
        // condition holds or its time is up.
        QTRY_VERIFY(check->isEnabled());
        QSignalSpy finished(&updates, &UpdateManager::checkFinished);
        check->trigger();
        // The entry goes off within the trigger itself, before the event loop runs again, so a
        // second click cannot start a second check.
        QVERIFY(!check->isEnabled());
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(check->isEnabled());
        // Counts the requests of the whole test: the start and the chosen check together ask the
        // feed once.
        QCOMPARE(server.requestCount("/feed.json"), 1);
    }

    // A build without a release feed says so in the entry instead of showing it greyed out.
    void updateEntrySaysWhyItIsOffWithoutAFeed()
    {
        TempHome home;
        AppState appState;
        TranscriptionHistoryManager history;
        UpdateManager updates(QUrl(), QStringLiteral("1.0"));
        const std::unique_ptr<DesktopSession> session = createDesktopSession();
        HotkeyManager hotkeys(appState.settings().hotkey, *session);
        MenuBarView view(appState, history, updates, hotkeys, {});
        // Started all the same, so that the entry is off for want of a feed and not because the
        // manager has yet to start.
        updates.start();
        QAction* check = view.menu()->findChild<QAction*>(QStringLiteral("checkForUpdates"));
        QCOMPARE(check->text(), L10n::text("menu.checkForUpdates.unavailable"));
        QVERIFY(!check->isEnabled());
    }

    void launcherWindowOffersTheSameMenuWithoutATray()
    {
        Fixture f;
        MenuBarExtra extra(f.appState, f.view, false);
        QVERIFY(!extra.trayIcon());
        extra.show();
        LauncherWindow* launcher = extra.launcherWindow();
        QVERIFY(QTest::qWaitForWindowExposed(launcher));
        // The button holds the very same QMenu, not a copy, so whatever the view changes shows in
        // both places.
        QCOMPARE(launcher->findChild<QToolButton*>(QStringLiteral("launcherMenuButton"))->menu(), f.view.menu());
        launcher->close();  // closing keeps the only way into the application
        QVERIFY(!launcher->isHidden());
    }

    // The model download shows its percentage where the user looks; a failed one offers a retry,
    // and the launcher window says the same as the menu.
    void downloadProgressAndRetryShowInTheMenuAndTheLauncher()
    {
        Fixture f;
        MenuBarExtra extra(f.appState, f.view, false);
        QLabel* launcherStatus = extra.launcherWindow()->findChild<QLabel*>(QStringLiteral("launcherStatus"));
        // In a fresh state there is no failed download, hence no retry entry.
        QVERIFY(!f.shows(QStringLiteral("retryModelDownload")));

        f.appState.setPipelineStatus(PipelineStatus::loading());
        QCOMPARE(f.label("statusText")->text(), L10n::text("status.loading"));  // a file on disk: no download
        f.appState.setModelDownloading(true);  // before its first byte
        QCOMPARE(f.label("statusText")->text(), QStringLiteral("Downloading the speech model… 0%"));
        QCOMPARE(launcherStatus->text(), f.label("statusText")->text());
        // 0.425 is 42.5 %, shown as 42%: the half is not rounded up.
        f.appState.setModelDownloadProgress(0.425);
        QCOMPARE(f.label("statusText")->text(), QStringLiteral("Downloading the speech model… 42%"));
        QCOMPARE(launcherStatus->text(), f.label("statusText")->text());
        QVERIFY(!f.shows(QStringLiteral("retryModelDownload")));

        const AppError failed = AppError::modelNotFound(QStringLiteral("large-v3-turbo"));
        f.appState.setLastError(failed);
        f.appState.setPipelineStatus(PipelineStatus::error(failed));
        QCOMPARE(f.label("statusText")->text(), failed.errorDescription());
        QCOMPARE(launcherStatus->text(), failed.errorDescription());
        QCOMPARE(extra.currentIconName(), QStringLiteral("MenuBarIconError"));
        QVERIFY(f.shows(QStringLiteral("retryModelDownload")));
        f.action(QStringLiteral("retryModelDownload"))->trigger();
        // The entry only reports the wish to retry; starting the download again is up to the
        // callback.
        QCOMPARE(f.calls, QStringList{QStringLiteral("retry")});

        // Other errors have nothing to retry here.
        f.appState.setPipelineStatus(PipelineStatus::error(AppError::hotkeyUnavailable(QStringLiteral("Taken."))));
        QVERIFY(!f.shows(QStringLiteral("retryModelDownload")));
        QCOMPARE(f.label("statusText")->text(), QStringLiteral("Global hotkey off: Taken."));
    }

    // The status line says where the recognition model stands, in the menu and the launcher
    // alike: not loaded (never "Ready" without one), downloading with its percentage, loading,
    // ready, or failed with its cause, when the menu offers to retry.
    void statusLineTellsTheModelState_data()
    {
        // Each row gives the full model state, with some values that must have no effect, such as
        // a progress of 1.0 while loading or of 0.3 after a failed download. QTest turns the plain
        // literals in the line column into QString.
        QTest::addColumn<PipelineStatus>("status");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("retry");
        const QString downloadFailed = QStringLiteral("The model download failed: HTTP 503");
        QTest::newRow("not loaded") << PipelineStatus::idle() << false << false << 0.0 << "Speech model not loaded" << false;
        QTest::newRow("downloading, before its first byte") << PipelineStatus::loading() << false << true << 0.0
                                                            << "Downloading the speech model… 0%" << false;
        QTest::newRow("downloading") << PipelineStatus::loading() << false << true << 0.425 << "Downloading the speech model… 42%"
                                     << false;
        QTest::newRow("loading") << PipelineStatus::loading() << false << false << 1.0 << "Loading model…" << false;
        QTest::newRow("ready") << PipelineStatus::idle() << true << false << 1.0 << "Ready" << false;
        QTest::newRow("download failed") << PipelineStatus::error(AppError::modelUnavailable(downloadFailed)) << false << false << 0.3
                                         << downloadFailed << true;
        QTest::newRow("file damaged") << PipelineStatus::error(AppError::modelCorrupted(QStringLiteral("/data/ggml-tiny.bin")))
                                      << false << false << 0.0 << "The model file is damaged: /data/ggml-tiny.bin" << true;
        // An error with the model loaded: its cause is shown, but retrying a download would not
        // help.
        QTest::newRow("hotkey taken") << PipelineStatus::error(AppError::hotkeyUnavailable(QStringLiteral("Taken."))) << true
                                      << false << 0.0 << "Global hotkey off: Taken." << false;
    }
    void statusLineTellsTheModelState()
    {
        QFETCH(PipelineStatus, status);
        QFETCH(bool, loaded);
        QFETCH(bool, downloading);
        QFETCH(double, progress);
        QFETCH(QString, line);
        QFETCH(bool, retry);
        Fixture f;
        MenuBarExtra extra(f.appState, f.view, false);
        f.appState.setModelDownloading(downloading);
        f.appState.setModelDownloadProgress(progress);
        f.appState.setPipelineStatus(status);
        f.appState.setModelLoaded(loaded);  // last: the line follows the model's arrival too
        QCOMPARE(f.label("statusText")->text(), line);
        QCOMPARE(extra.launcherWindow()->findChild<QLabel*>(QStringLiteral("launcherStatus"))->text(), line);
        QCOMPARE(f.shows(QStringLiteral("retryModelDownload")), retry);
    }

    // While a dictation kept from an earlier run is recognised between the user's own, the status
    // line says so, with how far it is once that is known, in the menu, the launcher and the tray's
    // tooltip alike; a dictation of the user's (which the recognition gives way to) shows its own
    // status meanwhile, and the line is "Ready" again once the recognition is over.
    void statusLineTellsOfAKeptDictationBeingRecognised_data()
    {
        // Progress matters here only while the status is idle: the last two rows carry the same
        // 0.425 as the second, yet expect the dictation's own status text without a percentage.
        QTest::addColumn<PipelineStatus>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("line");
        const QString kept = QStringLiteral("Ready. Recognising a dictation kept from an earlier run…");
        // kProgressUnknown means a recognition is running without a measure, so the line appears
        // without a percentage. That is not the same as no value, which means none is running.
        QTest::newRow("no measure yet") << PipelineStatus::idle() << AppState::kProgressUnknown << kept;
        QTest::newRow("42 % done") << PipelineStatus::idle() << 0.425 << kept + QStringLiteral(" 42%");
        QTest::newRow("done") << PipelineStatus::idle() << 1.0 << kept + QStringLiteral(" 100%");
        QTest::newRow("a dictation recording meanwhile") << PipelineStatus::recording() << 0.425 << L10n::text("status.recording");
        QTest::newRow("its final pass meanwhile") << PipelineStatus::retranscribing() << 0.425 << L10n::text("status.retranscribing");
    }
    void statusLineTellsOfAKeptDictationBeingRecognised()
    {
        QFETCH(PipelineStatus, status);
        QFETCH(double, progress);
        QFETCH(QString, line);
        Fixture f;
        MenuBarExtra extra(f.appState, f.view, false);
        QLabel* launcherStatus = extra.launcherWindow()->findChild<QLabel*>(QStringLiteral("launcherStatus"));
        f.appState.setModelLoaded(true);
        f.appState.setPipelineStatus(status);
        f.appState.setKeptRecognitionProgress(progress);
        QCOMPARE(f.label("statusText")->text(), line);
        QCOMPARE(launcherStatus->text(), line);
        // The same line worked out from the state alone, without a view's label.
        QCOMPARE(MenuBarView::statusLine(f.appState), line);
        f.appState.setKeptRecognitionProgress(std::nullopt);
        // Two rows leave a dictation status behind, which has to go before the line can read
        // "Ready" again.
        f.appState.setPipelineStatus(PipelineStatus::idle());
        QCOMPARE(f.label("statusText")->text(), L10n::text("status.idle"));
        QCOMPARE(launcherStatus->text(), L10n::text("status.idle"));
    }

    // Without a tray, a message meant for a notification lands in the launcher window.
    void launcherWindowCarriesMessagesWithoutATray()
    {
        Fixture f;
        MenuBarExtra extra(f.appState, f.view, false);
        extra.show();
        LauncherWindow* launcher = extra.launcherWindow();
        QLabel* notice = launcher->findChild<QLabel*>(QStringLiteral("launcherNotice"));
        // isHidden reads the label's own flag, so it tells a hidden notice apart from one whose
        // window is not shown.
        QVERIFY(notice->isHidden());
        extra.showMessage(QStringLiteral("The dictation was not pasted"), QStringLiteral("It is on the <clipboard>."), false);
        QVERIFY(!notice->isHidden());
        QVERIFY(notice->text().contains(QStringLiteral("The dictation was not pasted")));
        // The label takes rich text, where an unescaped <clipboard> would be read as a tag and
        // vanish from the message.
        QVERIFY(notice->text().contains(QStringLiteral("&lt;clipboard&gt;")));
        QVERIFY(launcher->isVisible());
    }

    // Length counts characters as a reader sees them, not the units QString stores. A text no
    // longer than the limit comes back whole.
    void lastCharactersCountsWhatTheUserSees_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("tail");
        // Two QChars, the letter and a combining acute accent, that show as one character.
        const QString accented = QStringLiteral("e") + QChar(0x0301);
        QTest::newRow("shorter") << QStringLiteral("thirty characters of text here") << 80 << QStringLiteral("thirty characters of text here");
        QTest::newRow("exactly") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
        QTest::newRow("longer") << QStringLiteral("abcdef") << 2 << QStringLiteral("ef");
        // Six QChars but four visible characters. The last two are four QChars long; cutting by
        // QChar would keep a single accented letter.
        QTest::newRow("combining marks stay whole") << (QStringLiteral("ab") + accented + accented) << 2 << (accented + accented);
        QTest::newRow("empty") << QString() << 80 << QString();
    }

    void lastCharactersCountsWhatTheUserSees()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QString, tail);
        QCOMPARE(MenuBarView::lastCharacters(text, length), tail);
    }
};

// The widgets need the QApplication that this macro sets up. The moc file is included below
// because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(MenuBarViewTest)
#include "MenuBarViewTest.moc"
