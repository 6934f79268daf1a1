// The history window under the test X display, driven by object names, over a real history store
// and settings file in a temporary home and a recording system synthesiser.
#include "model/AppState.h"
#include "speech/ScriptedSpeechModel.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/audio/PulseAudioOutput.h"
#include "base/L10n.h"
#include "platform/synth/RecordingSpeechSynthesizer.h"
#include "speech/TextToSpeechService.h"
#include "support/FileSizeLimit.h"
#include "support/StallingShare.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/WidgetLookup.h"
#include "windows/history/HistoryRowView.h"
#include "windows/history/HistoryView.h"

#include <QApplication>
#include <QCoroTask>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <memory>

using WidgetLookup::child;

// Counts the turns of the event loop, which go on while a save or an export waits on a share.
struct LoopTicks {
    // Starts counting as soon as it is built: one tick per 10 ms at best, on the thread that made
    // it, so 20 ticks mean that thread's event loop ran for about 200 ms. While the thread is
    // blocked the count stands still.
    LoopTicks()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start(10);
    }
    // Declared before the timer, so it outlives it: the lambda connected to the timer writes to
    // this field until the timer is destroyed.
    int count = 0;
    QTimer timer;
};

// Each test slot runs between `init` and `cleanup`, once per row where a slot of the same name
// ending in `_data` supplies rows. Tests build their view over these members and keep it in a
// local, so it is gone before `cleanup` takes away the objects it refers to.
class HistoryViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<TranscriptionHistoryManager> m_history;
    std::unique_ptr<TextToSpeechService> m_speech;
    // Not owned: set by the factory lambda in `init` to the synthesiser handed to the system
    // engine. It dangles once `m_speech` is reset, until the factory runs again.
    RecordingSpeechSynthesizer* m_synth = nullptr;
    std::shared_ptr<ScriptedSpeechModel> m_model;  // the neural voice, loaded only where a test asks
    // The path the scripted save dialog hands back. `init` empties it, so an exporting test sets
    // it before calling `exportHistory`.
    std::optional<QString> m_answer;
    // The file names the view proposed to the save dialog, in the order of the exports.
    QStringList m_suggested;

    // Builds the view with a save dialog that never opens: it notes the proposed name and answers
    // inside the same call, so an export is already under way when `exportHistory` returns.
    std::unique_ptr<HistoryView> makeView()
    {
        auto view = std::make_unique<HistoryView>(
            *m_appState, *m_history, *m_speech,
            [this](QWidget*, const QString& suggested, const QString&, const QString&, FileDialogs::Answer done) {
                m_suggested << suggested;
                done(m_answer);
            });
        view->resize(500, 500);
        // The view has to be shown, because the tests ask `isVisible()` of its children, which is
        // false for any child of a hidden window.
        view->show();
        return view;
    }

    // Oldest first, so the store holds them newest first: "Hello there" on top.
    void addRecords()
    {
        // Tests rely on this order: row 0 is "Hello there" (no language), row 1 is the Russian
        // text (from a file) and row 2 is "hello world". A change here shifts the indexes they
        // click.
        m_history->addRecord(QStringLiteral("hello world"), QStringLiteral("en"), TranscriptionSource::Microphone);
        m_history->addRecord(QStringLiteral("Привет, мир"), QStringLiteral("ru"), TranscriptionSource::File);
        m_history->addRecord(QStringLiteral("Hello there"), std::nullopt, TranscriptionSource::Microphone);
    }

    // Reads the rows the view holds rather than the store, so it tells what a search or a delete
    // left in the window, from top to bottom.
    static QStringList texts(const HistoryView& view)
    {
        QStringList out;
        for (const HistoryRowView* row : view.rows()) out << row->record().text;
        return out;
    }

    // A share at `mountPoint` passing through to `backing` (both made here); null when it could
    // not be mounted.
    static std::unique_ptr<StallingShare> mountShare(const QString& mountPoint, const QString& backing)
    {
        // Both folders have to exist before the mount: one is mounted over, the other holds the
        // files. Tests look into `backing` directly, which goes on answering while the mount point
        // is stalled.
        if (!QDir().mkpath(backing) || !QDir().mkpath(mountPoint)) return nullptr;
        auto share = std::make_unique<StallingShare>(mountPoint, backing);
        return share->mounted() ? std::move(share) : nullptr;
    }

private slots:
    // Texts such as "Records: 3" are compared in English, whatever the locale of the machine. A
    // test that installs another language has to put English back.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }
    void init()
    {
        // The temporary home comes first, so the settings and the history made after it find their
        // files there and not in the user's own folders.
        m_home = std::make_unique<TempHome>();
        m_appState = std::make_unique<AppState>();
        m_history = std::make_unique<TranscriptionHistoryManager>();
        auto system = std::make_unique<SystemTTSEngine>([this](SpeechSynthesizer::Callbacks callbacks) {
            auto synth = std::make_unique<RecordingSpeechSynthesizer>(std::move(callbacks));
            // One voice for each of the two languages the spoken test texts use, English and
            // Russian.
            synth->installed = {SpeechVoice{"gmw/en-US", "English (America)", "en-us"}, SpeechVoice{"zle/ru", "Russian", "ru"}};
            // The raw pointer is taken before ownership passes to the engine, so tests can look at
            // the queue and report words and ends by hand.
            m_synth = synth.get();
            return synth;
        });
        m_model = std::make_shared<ScriptedSpeechModel>();
        m_model->speakers = {"aiden"};
        // The loader ignores both its arguments and returns the model at once. The lambda holds a
        // copy of the shared pointer, so the engine and `m_model` are one object, and a test can
        // still change the model after it was loaded.
        auto neural = std::make_unique<Qwen3TTSEngine>(
            [model = m_model](const std::function<void(double)>&, const std::atomic<bool>&) -> Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError> {
                return std::shared_ptr<Qwen3SpeechModel>(model);
            });
        m_speech = std::make_unique<TextToSpeechService>(std::move(system), std::move(neural), std::make_unique<PulseAudioOutput>());
        m_answer.reset();
        m_suggested.clear();
    }
    void cleanup()
    {
        // Taken down in the reverse of the order of `init`: the speech service first, the
        // temporary home last, so the history is destroyed while its folder still exists.
        m_speech.reset();
        m_history.reset();
        m_appState.reset();
        m_home.reset();
    }

    void listStates_data()
    {
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << false << QString() << QStringList{};
        QTest::newRow("filled") << true << QString() << QStringList{"Hello there", "Привет, мир", "hello world"};
        QTest::newRow("noMatch") << true << "zebra" << QStringList{};
        QTest::newRow("caseInsensitive") << true << "HELLO" << QStringList{"Hello there", "hello world"};
        QTest::newRow("cyrillicCase") << true << "ПРИВЕТ" << QStringList{"Привет, мир"};
        // Each of the three texts contains a space, so a search for a single blank matches them
        // all.
        QTest::newRow("blankIsSearchedFor") << true << " " << QStringList{"Hello there", "Привет, мир", "hello world"};
        // No text has a "d" followed by a space: "hello world" ends in its "d". Were the search
        // trimmed to "d", that entry would match and the row would fail.
        QTest::newRow("notTrimmed") << true << "d " << QStringList{};
    }
    void listStates()
    {
        QFETCH(bool, filled);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        if (filled) addRecords();
        auto view = makeView();
        child<QLineEdit>(*view, "historySearch")->setText(search);  // keyClicks knows no Cyrillic keys
        // Compared without waiting: the rows have to follow the search text within the `setText`
        // call itself.
        QCOMPARE(texts(*view), shown);
        QCOMPARE(child(*view, "historyEmpty")->isVisible(), shown.isEmpty());
        // The footer and the actions follow the store, not the search.
        QCOMPARE(child<QLabel>(*view, "historyCount")->text(), QStringLiteral("Records: %1").arg(filled ? 3 : 0));
        QCOMPARE(child(*view, "historyExport")->isEnabled(), filled);
        QCOMPARE(child(*view, "historyClear")->isEnabled(), filled);
    }

    void rowShowsItsRecord()
    {
        addRecords();
        // Added last, so it becomes row 0 and moves "Hello there" to row 1. Its five lines are one
        // more than a row shows.
        m_history->addRecord(QStringLiteral("one\ntwo\nthree\nfour\nfive"), QStringLiteral("es"), TranscriptionSource::File,
                             QStringLiteral("lecture notes.m4a"));
        auto view = makeView();
        const QList<HistoryRowView*> rows = view->rows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(child<QLabel>(*rows[0], "historyLanguage")->text(), QStringLiteral("ES"));
        QVERIFY(!child(*rows[1], "historyLanguage")->isVisible());  // "Hello there" has no language
        QCOMPARE(child(*rows[0], "historySource")->toolTip(), L10n::text("history.source.file"));
        QCOMPARE(child(*rows[1], "historySource")->toolTip(), L10n::text("history.source.microphone"));
        // A file's entry names the file; a dictation's has no name.
        QCOMPARE(child<QLabel>(*rows[0], "historyFileName")->text(), QStringLiteral("lecture notes.m4a"));
        QVERIFY(!rows[1]->findChild<QLabel*>(QStringLiteral("historyFileName")));

        auto* text = child<ClampedTextView>(*rows[0], "historyText");
        // The row knows all five lines but shows four; the whole text is left to the pop-up
        // checked below.
        QCOMPARE(text->lineCount(), 5);
        QCOMPARE(text->shownLineCount(), 4);
        // A shaded range past the end of the text draws nothing instead of failing.
        text->setHighlight(ClampedTextView::Range{20, 9});
        QVERIFY(!text->grab().isNull());
        text->setHighlight(std::nullopt);

        // The detail button opens and closes the full text; a double click only opens it.
        QTest::mouseClick(child(*rows[0], "historyDetail"), Qt::LeftButton);
        QTRY_VERIFY(rows[0]->isFullTextShown());
        QCOMPARE(rows[0]->fullTextPopup()->findChild<QTextBrowser*>(QStringLiteral("historyFullTextBody"))->toPlainText(),
                 QStringLiteral("one\ntwo\nthree\nfour\nfive"));
        // The five lines have no space between them, and the expected count is one: a line break
        // does not separate words here.
        QCOMPARE(rows[0]->fullTextPopup()->findChild<QLabel*>(QStringLiteral("historyWords"))->text(), QStringLiteral("Words: 1"));
        QTest::mouseClick(child(*rows[0], "historyDetail"), Qt::LeftButton);
        QTRY_VERIFY(!rows[0]->isFullTextShown());
        QTest::mouseDClick(text, Qt::LeftButton);
        QTRY_VERIFY(rows[0]->isFullTextShown());
        // Closes the pop-up that the double click left open, before the view goes.
        rows[0]->setFullTextShown(false);
    }

    void copyMarkersClearTwoSecondsAfterTheirCopy()
    {
        addRecords();
        auto view = makeView();
        const QList<HistoryRowView*> rows = view->rows();
        QTest::mouseClick(child(*rows[0], "historyCopy"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Hello there"));
        QCOMPARE(view->copiedId(), rows[0]->record().id);
        // The times from here: first copy at 0 s, second at 1 s, the check at about 2.3 s. The
        // first copy's timer is then past its 2 s, and the second's has until 3 s.
        QTest::qWait(1000);
        QTest::mouseClick(child(*rows[1], "historyCopy"), Qt::LeftButton);
        QCOMPARE(view->copiedId(), rows[1]->record().id);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Привет, мир"));
        // The first copy's timer leaves the second marker alone.
        QTest::qWait(1300);
        QCOMPARE(view->copiedId(), rows[1]->record().id);
        QTRY_VERIFY_WITH_TIMEOUT(!view->copiedId(), 2000);

        // Copying one entry twice: its marker goes two seconds after the first copy.
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(child(*rows[2], "historyCopy"), Qt::LeftButton);
        QTest::qWait(1000);
        QTest::mouseClick(child(*rows[2], "historyCopy"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view->copiedId(), 2500);
        QVERIFY(clock.elapsed() < 2900);
    }

    void readAloudMovesAndClearsItsMarker()
    {
        addRecords();
        auto view = makeView();
        const QList<HistoryRowView*> rows = view->rows();
        auto* playA = child<QToolButton>(*rows[0], "historyPlay");
        QCOMPARE(playA->toolTip(), L10n::text("history.play"));
        QTest::mouseClick(playA, Qt::LeftButton);
        // The click queues the utterance before it returns, so the queue, the marker and the
        // tooltip are checked without waiting.
        QCOMPARE(m_synth->queued.size(), 1);
        QCOMPARE(m_synth->queued[0].utterance.text, QStringLiteral("Hello there"));
        QCOMPARE(view->playingRecordId(), rows[0]->record().id);
        QCOMPARE(playA->toolTip(), L10n::text("history.stop"));

        // The word being heard is shaded, in the row and in its full text.
        m_synth->willSpeak(m_synth->queued[0].id, 6, 5);
        QTRY_VERIFY(rows[0]->highlightRange().has_value());
        QCOMPARE(rows[0]->highlightRange()->start, 6);
        QCOMPARE(child<ClampedTextView>(*rows[0], "historyText")->highlight()->length, 5);

        // Another entry: the first speech stops and the marker moves.
        const int stops = m_synth->stops;
        QTest::mouseClick(child(*rows[1], "historyPlay"), Qt::LeftButton);
        QVERIFY(m_synth->stops > stops);
        // One utterance, and it is the second entry's: the stop emptied the queue before the new
        // text was added.
        QCOMPARE(m_synth->queued.size(), 1);
        QCOMPARE(m_synth->queued[0].utterance.text, QStringLiteral("Привет, мир"));
        QCOMPARE(view->playingRecordId(), rows[1]->record().id);
        QCOMPARE(playA->toolTip(), L10n::text("history.play"));

        // Its own button again: all speech stops and the marker goes at once.
        QTest::mouseClick(child(*rows[1], "historyPlay"), Qt::LeftButton);
        QVERIFY(!view->playingRecordId());
        QVERIFY(!m_speech->systemEngine().isSpeaking());

        // Speech that ends by itself: the monitor clears the marker.
        QTest::mouseClick(playA, Qt::LeftButton);
        // Gives the monitor time to look while the speech is still going, so the next line shows
        // that it leaves the marker of unfinished speech alone.
        QTest::qWait(400);
        QCOMPARE(view->playingRecordId(), rows[0]->record().id);
        // Nothing is clicked this time: the synthesiser reports the end, and the view has to
        // notice it by itself within a second.
        m_synth->finish(m_synth->queued[0].id);
        QTRY_VERIFY_WITH_TIMEOUT(!view->playingRecordId(), 1000);

        // Deleting the entry being read does not stop the speech.
        QTest::mouseClick(playA, Qt::LeftButton);
        // The row and its buttons belong to the entry being deleted, so `rows[0]` and `playA` are
        // not touched after this click; the store and the engine are checked instead.
        QTest::mouseClick(child(*rows[0], "historyDelete"), Qt::LeftButton);
        QTRY_COMPARE(m_history->records().size(), 2);
        QVERIFY(m_speech->systemEngine().isSpeaking());
    }

    void neuralSpeechElsewhereStopsAndHidesTheShading()
    {
        // Runs the event loop until the load finishes. The neural voice has to be loaded before
        // `speak` can play with it.
        QVERIFY(QCoro::waitFor(m_speech->qwen3Engine().loadModel()));
        // Makes the scripted speech long enough to be still playing when the row's button is
        // clicked. The engine shares this object, so setting it after the load works.
        m_model->seconds = 3.0;
        addRecords();
        auto view = makeView();
        // A copy: the neural engine is chosen for this one `speak` call, and the application's own
        // settings stay as they were.
        UserSettings neural = m_appState->settings();
        neural.ttsEngine = TTSEngineType::Qwen3;
        m_speech->speak(QStringLiteral("Read from the speech window."), QStringLiteral("en"), neural);
        QTRY_VERIFY_WITH_TIMEOUT(m_speech->isQwen3Playing(), 10000);

        // Reading an entry stops the neural voice first and speaks with the system voice.
        const HistoryRowView* row = view->rows().first();
        QTest::mouseClick(child(*row, "historyPlay"), Qt::LeftButton);
        // Checked directly after the click, so the neural voice has to stop within it and not at
        // some later turn of the loop.
        QVERIFY(!m_speech->isQwen3Playing());
        QCOMPARE(m_synth->queued.size(), 1);
        QCOMPARE(view->playingRecordId(), row->record().id);
        // The service's last choice was the neural voice: the system voice's word is not shaded.
        QVERIFY(m_speech->currentEngineType() == TTSEngineType::Qwen3);
        m_synth->willSpeak(m_synth->queued[0].id, 6, 5);
        // Waits until the engine itself has the word's range. Without this, the check that the row
        // has none could pass merely because the report had not arrived yet.
        QTRY_VERIFY(m_speech->systemEngine().highlightRange().has_value());
        QVERIFY(!row->highlightRange());
    }

    void deleteAndClearAfterConfirmation()
    {
        addRecords();
        auto view = makeView();
        // A single entry is deleted by the click alone, with no question to answer; only Clear
        // asks first.
        QTest::mouseClick(child(*view->rows()[1], "historyDelete"), Qt::LeftButton);
        QTRY_COMPARE(texts(*view), (QStringList{"Hello there", "hello world"}));
        // The window changes before the file does, so the file is read only when no save is
        // pending.
        QTRY_VERIFY(m_history->savesSettled());
        QVERIFY(!TestFiles::read(TranscriptionHistoryManager::historyFileURL()).contains("Привет"));

        QTest::mouseClick(child(*view, "historyClear"), Qt::LeftButton);
        QTRY_VERIFY(view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation")));
        auto* box = view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation"));
        // The box is found by name as a child of the view as soon as it is built, which can be
        // before it is shown, so the test waits for it to be visible before clicking.
        QTRY_VERIFY(box->isVisible());
        QTest::mouseClick(child(*box, "historyClearCancel"), Qt::LeftButton);
        // Waits until the answered box is really gone. Otherwise the next lookup by name could
        // return the old box instead of the new one.
        QTRY_VERIFY(!view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation")));
        QCOMPARE(m_history->records().size(), 2);

        QTest::mouseClick(child(*view, "historyClear"), Qt::LeftButton);
        QTRY_VERIFY(view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation")));
        box = view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation"));
        QTest::mouseClick(child(*box, "historyClearConfirm"), Qt::LeftButton);
        QTRY_VERIFY(m_history->records().isEmpty());
        QVERIFY(child(*view, "historyEmpty")->isVisible());
        QCOMPARE(child<QLabel>(*view, "historyCount")->text(), QStringLiteral("Records: 0"));
        QTRY_VERIFY(m_history->savesSettled());
        // A clear leaves a file holding an empty array; it does not remove the file.
        QCOMPARE(TestFiles::read(TranscriptionHistoryManager::historyFileURL()), QByteArray("[]"));
    }

    // Clear is offered, and its question speaks of the damaged copies of the history file kept
    // aside, while there are any: those a start found (one it kept aside itself, or earlier ones),
    // until a clear has removed them. So is it with no record left, and the window says where the
    // copies are kept.
    void clearNamesTheDamagedCopiesOnlyWhileThereAreAny_data()
    {
        QTest::addColumn<QByteArray>("file");     // history.json before the start; empty: none
        QTest::addColumn<bool>("earlierCopy");    // a copy an earlier start kept aside
        QTest::addColumn<bool>("records");        // records are added after the start
        QTest::addColumn<bool>("named");
        QTest::newRow("none, a sound file") << QByteArray("[]") << false << true << false;
        QTest::newRow("none, no file") << QByteArray() << false << true << false;
        // The array is never closed, so the file does not parse and the start has to keep it
        // aside.
        QTest::newRow("kept aside at this start") << QByteArray("[{\"text\": 1}") << false << true << true;
        QTest::newRow("kept aside at an earlier start") << QByteArray() << true << true << true;
        QTest::newRow("kept aside at this start, no record left") << QByteArray("[{\"text\": 1}") << false << false << true;
        QTest::newRow("kept aside at an earlier start, no record") << QByteArray() << true << false << true;
    }
    void clearNamesTheDamagedCopiesOnlyWhileThereAreAny()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, earlierCopy);
        QFETCH(bool, records);
        QFETCH(bool, named);
        const QString path = TranscriptionHistoryManager::historyFileURL();
        if (!file.isEmpty()) QVERIFY(TestFiles::write(path, file));
        // The name has to follow the pattern of the copies the manager makes,
        // `history.json.invalid-*`, which is also what the check after the clear looks for.
        if (earlierCopy) QVERIFY(TestFiles::write(path + QStringLiteral(".invalid-20240101T000000Z"), "[{"));
        // Plays a start of the application: `init` made its manager before these files were
        // written, so a new one is made from what `read` finds now.
        m_history = std::make_unique<TranscriptionHistoryManager>(TranscriptionHistoryManager::read());
        if (records) addRecords();
        auto view = makeView();
        const QString withCopies = L10n::text("settings.history.clearConfirmQuestion.withCopies");
        const QString without = L10n::text("settings.history.clearConfirmQuestion");
        // Makes sure that the two questions differ in the words that count; if they did not,
        // comparing the box's text below would prove nothing.
        QVERIFY(withCopies.contains(QStringLiteral("damaged copies")) && !without.contains(QStringLiteral("damaged copies")));
        // True in every row, because each has records, damaged copies or both. Export follows the
        // records alone, so in the last two rows Clear is enabled while Export is not.
        QVERIFY(child(*view, "historyClear")->isEnabled());
        QCOMPARE(child(*view, "historyExport")->isEnabled(), records);
        QCOMPARE(child(*view, "historyAsideCopies")->isVisible(), named);
        QCOMPARE(child<QLabel>(*view, "historyAsideCopies")->text(),
                 QStringLiteral("Damaged copies of the history file are kept in %1. Clear All deletes them with the history.")
                     .arg(QDir::toNativeSeparators(QFileInfo(path).path())));

        QTest::mouseClick(child(*view, "historyClear"), Qt::LeftButton);
        QTRY_VERIFY(view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation")));
        auto* box = view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation"));
        QCOMPARE(box->text(), named ? withCopies : without);
        QTest::mouseClick(child(*box, "historyClearConfirm"), Qt::LeftButton);
        QTRY_VERIFY(m_history->savesSettled());
        // The copies go with the clear, both the one made at this start and those from earlier
        // ones.
        QVERIFY(!QFileInfo(path).dir().entryList({QStringLiteral("history.json.invalid-*")}, QDir::Files).size());
        // Nothing is left to clear, and nothing is said of copies that are gone.
        QTRY_VERIFY(!child(*view, "historyClear")->isEnabled());
        QVERIFY(!child(*view, "historyAsideCopies")->isVisible());

        // Gone with the clear: the next one does not speak of them.
        addRecords();
        QTRY_VERIFY(m_history->savesSettled());
        QTest::mouseClick(child(*view, "historyClear"), Qt::LeftButton);
        QTRY_VERIFY(view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation")));
        box = view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation"));
        QCOMPARE(box->text(), without);
        QTest::mouseClick(child(*box, "historyClearCancel"), Qt::LeftButton);
    }

    // The data folder on a share that stops answering: a delete and a clear change the window at
    // once and the window goes on answering (a timer on its thread keeps ticking) while the save
    // waits for the share; the file changes once the share answers again.
    void deleteAndClearLeaveTheWindowAnsweringWhileTheDataFolderStalls_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("delete") << false << QStringList{"Hello there", "hello world"};
        QTest::newRow("clear") << true << QStringList{};
    }
    void deleteAndClearLeaveTheWindowAnsweringWhileTheDataFolderStalls()
    {
        QFETCH(bool, clear);
        QFETCH(QStringList, left);
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        const QString backing = m_home->filePath(QStringLiteral("backing"));
        const QString mountPoint = m_home->filePath(QStringLiteral("share"));
        const std::unique_ptr<StallingShare> mounted = mountShare(mountPoint, backing);
        QVERIFY(mounted);
        StallingShare& share = *mounted;
        // Has to come before the new manager and its first save, so that the history is written to
        // the share and not to the temporary home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(mountPoint));  // TempHome puts the old one back
        m_history = std::make_unique<TranscriptionHistoryManager>();
        addRecords();
        // The three records have to be on disk before the share stalls, as the file's old content
        // is what shows later that nothing was written.
        QTRY_VERIFY_WITH_TIMEOUT(m_history->savesSettled(), 10000);
        // Read through the backing folder, not the mount point: a read through the stalled share
        // would hang the test itself.
        const QString file = backing + QStringLiteral("/Parlanscribe/history.json");
        // The texts in the saved file, newest first. A file that is missing or does not parse
        // gives an empty list, so the check for three records just below also proves that the path
        // is right.
        const auto saved = [&file] {
            QStringList texts;
            for (const QJsonValue record : QJsonDocument::fromJson(TestFiles::read(file)).array())
                texts << record.toObject().value(QStringLiteral("text")).toString();
            return texts;
        };
        QCOMPARE(saved().size(), 3);
        auto view = makeView();

        QVERIFY(share.stall());
        const LoopTicks ticks;
        if (clear) {
            QTest::mouseClick(child(*view, "historyClear"), Qt::LeftButton);
            QTRY_VERIFY(view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation")));
            auto* box = view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation"));
            QTest::mouseClick(child(*box, "historyClearConfirm"), Qt::LeftButton);
        } else {
            QTest::mouseClick(child(*view->rows()[1], "historyDelete"), Qt::LeftButton);
        }
        // Taken once the click has returned, so the 20 further ticks, about 200 ms, are all
        // counted while the save is waiting.
        const int afterClick = ticks.count;
        QTRY_COMPARE(texts(*view), left);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count >= afterClick + 20, 10000);
        QCOMPARE(saved().size(), 3);  // the share has not answered: the click did not wait for it
        QVERIFY(!m_history->savesSettled());

        QVERIFY(share.answer());
        QTRY_COMPARE_WITH_TIMEOUT(saved(), left, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_history->savesSettled(), 10000);
        // The view refers to the manager, so it goes first. Both have to go here and not in
        // `cleanup`, because the local `mounted` takes the share down as soon as this function
        // returns.
        view.reset();
        m_history.reset();  // before its folder's share goes
    }

    // The clear question's title bar holds a short name, which it shows whole in every language
    // (the Russian question was cut there); the question is the box's text.
    void clearConfirmationHasAShortTitleAndAsksInItsText_data()
    {
        QTest::addColumn<QLocale::Language>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << QLocale::English << QStringLiteral("Clear History");
        QTest::newRow("ru") << QLocale::Russian << QStringLiteral("Очистить историю");
        QTest::newRow("es") << QLocale::Spanish << QStringLiteral("Borrar historial");
    }
    void clearConfirmationHasAShortTitleAndAsksInItsText()
    {
        QFETCH(QLocale::Language, language);
        QFETCH(QString, title);
        // Installed before the view is made, so that all its texts come in the language of the
        // row.
        L10n::install(QLocale(language));
        // A failed check returns from the function at once; the guard restores English even then,
        // so that the tests after this one do not fail as well.
        const auto english = qScopeGuard([] { L10n::install(QLocale(QLocale::English)); });
        addRecords();
        auto view = makeView();
        QTest::mouseClick(child(*view, "historyClear"), Qt::LeftButton);
        QTRY_VERIFY(view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation")));
        auto* box = view->findChild<QMessageBox*>(QStringLiteral("historyClearConfirmation"));
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->text(), L10n::text("settings.history.clearConfirmQuestion"));
        // Catches a title and a question that have been swapped: in English the title has 13
        // characters, so the text must have more than 26.
        QVERIFY2(box->text().contains(u'?') && box->text().size() > 2 * title.size(), qPrintable(box->text()));
        QTest::mouseClick(child(*box, "historyClearCancel"), Qt::LeftButton);
        QCOMPARE(m_history->records().size(), 3);
    }

    // An export to a share that does not answer leaves the window answering; the file comes, and
    // no error shows, once the share answers.
    void exportToAStalledShareLeavesTheWindowAnswering()
    {
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        const QString backing = m_home->filePath(QStringLiteral("backing"));
        const QString mountPoint = m_home->filePath(QStringLiteral("share"));
        const std::unique_ptr<StallingShare> mounted = mountShare(mountPoint, backing);
        QVERIFY(mounted);
        StallingShare& share = *mounted;
        // Only the export goes to the share here. The history itself stays in the temporary home,
        // so its own saves do not stall.
        addRecords();
        auto view = makeView();

        QVERIFY(share.stall());
        const LoopTicks ticks;
        m_answer = mountPoint + QStringLiteral("/history.json");
        view->exportHistory(HistoryView::ExportFormat::Json);
        const int afterExport = ticks.count;
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count >= afterExport + 20, 10000);
        QVERIFY(!QFileInfo::exists(backing + QStringLiteral("/history.json")));

        QVERIFY(share.answer());
        // A missing or half-written file parses to an empty array, so this goes on trying until
        // all three records are there.
        QTRY_COMPARE_WITH_TIMEOUT(QJsonDocument::fromJson(TestFiles::read(backing + QStringLiteral("/history.json"))).array().size(), 3, 10000);
        QVERIFY(!child(*view, "historyMessage")->isVisible());
        view.reset();
    }

    void longHistoriesGrowAPageAtATime()
    {
        for (int i = 0; i < 250; ++i)
            m_history->addRecord(QStringLiteral("Entry %1").arg(i), std::nullopt, TranscriptionSource::Microphone);
        auto view = makeView();
        // The first page is 100 rows, the newest ones: "Entry 249" down to "Entry 150".
        QCOMPARE(view->rows().size(), 100);
        QCOMPARE(view->rows().first()->record().text, QStringLiteral("Entry 249"));
        auto* list = child<QScrollArea>(*view, "historyList");
        // The scroll bar has no range until the rows are laid out; moving it earlier would change
        // nothing and load no page.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QTRY_COMPARE(view->rows().size(), 200);
        // Two pages of 100 from "Entry 249" downwards end at 249 - 199 = 50.
        QCOMPARE(view->rows().last()->record().text, QStringLiteral("Entry 50"));
        // A search starts again from the first page of its matches.
        view->setSearchText(QStringLiteral("Entry 1"));  // 1, 10–19, 100–199: 111 matches
        // With 111 matches and 200 rows shown before, exactly 100 means that the paging went back
        // to its start. The count below remains that of the store.
        QCOMPARE(view->rows().size(), 100);
        QCOMPARE(child<QLabel>(*view, "historyCount")->text(), QStringLiteral("Records: 250"));
    }

    void newRecordArrivesOnTop()
    {
        addRecords();
        auto view = makeView();
        m_history->addRecord(QStringLiteral("Newest dictation"), QStringLiteral("en"), TranscriptionSource::Microphone);
        // The record is added while the view is open and checked at once, so the view has to take
        // it in within `addRecord`.
        QCOMPARE(texts(*view).first(), QStringLiteral("Newest dictation"));
        QCOMPARE(child<QLabel>(*view, "historyCount")->text(), QStringLiteral("Records: 4"));
    }

    void exportsWriteEveryRecord()
    {
        addRecords();
        auto view = makeView();
        // Nothing matches this search, so the list is empty while the exports run: the three
        // records they write can only come from the store.
        QTest::keyClicks(child<QLineEdit>(*view, "historySearch"), QStringLiteral("zebra"));

        m_answer = m_home->filePath(QStringLiteral("history-export.json"));
        view->exportHistory(HistoryView::ExportFormat::Json);
        QTRY_VERIFY(QFileInfo::exists(*m_answer));
        // Read as soon as the file exists, which relies on the export putting it in place whole
        // under its final name.
        const QJsonDocument json = QJsonDocument::fromJson(TestFiles::read(*m_answer));
        QCOMPARE(json.array().size(), 3);
        QCOMPARE(json.array().first().toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Hello there"));

        m_answer = m_home->filePath(QStringLiteral("history-export.txt"));
        view->exportHistory(HistoryView::ExportFormat::Text);
        QTRY_VERIFY(QFileInfo::exists(*m_answer));
        const QString text = QString::fromUtf8(TestFiles::read(*m_answer));
        // An entry without a language is written as "auto"; the one below shows its language code
        // and its source.
        QVERIFY(text.contains(QStringLiteral("] [auto] [mic]\nHello there")));
        QVERIFY(text.contains(QStringLiteral("] [ru] [file]\nПривет, мир")));
        QCOMPARE(m_suggested, (QStringList{"transcription-history.json", "transcription-history.txt"}));
        QVERIFY(!child(*view, "historyMessage")->isVisible());
    }

    void failedExportIsShownAndKeepsTheFile_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<int>("format");
        // Two ways to fail follow: a folder that cannot be written into, because it is missing or
        // is really a file, and a write cut short. The second kind aims at the earlier export
        // itself, which has to survive.
        QTest::newRow("missingFolderJson") << "absent/history.json" << false << int(HistoryView::ExportFormat::Json);
        QTest::newRow("parentIsAFileText") << "earlier.txt/history.txt" << false << int(HistoryView::ExportFormat::Text);
        QTest::newRow("fullDiskJson") << "earlier.txt" << true << int(HistoryView::ExportFormat::Json);
        QTest::newRow("fullDiskText") << "earlier.txt" << true << int(HistoryView::ExportFormat::Text);
    }
    void failedExportIsShownAndKeepsTheFile()
    {
        QFETCH(QString, relative);
        QFETCH(bool, fullDisk);
        QFETCH(int, format);
        // Enough text to pass the size limit set below: each entry has at least 34 characters, so
        // 40 of them make over 1300, against a limit of 256.
        for (int i = 0; i < 40; ++i)
            m_history->addRecord(QStringLiteral("Dictation number %1 with some words").arg(i), QStringLiteral("en"),
                                 TranscriptionSource::Microphone);
        const QString earlier = m_home->filePath(QStringLiteral("earlier.txt"));
        // Written before the limit is in force, so that it is complete.
        QVERIFY(TestFiles::write(earlier, "an earlier export"));
        auto view = makeView();
        auto* message = child<QLabel>(*view, "historyMessage");
        m_answer = m_home->filePath(relative);
        {
            // The limit holds only inside this block. It has to last until the error shows, as the
            // export may still be writing after the call returns, and to be lifted before the last
            // export, which must succeed.
            std::optional<FileSizeLimit> limit;
            if (fullDisk) limit.emplace(256);
            view->exportHistory(static_cast<HistoryView::ExportFormat>(format));
            QTRY_VERIFY(message->isVisible());
        }
        // The message's wording up to its first bracket is compared, which leaves out the part
        // that varies with the failure; the file's name is checked separately.
        QVERIFY(message->text().startsWith(L10n::text("history.exportFailed %1").section(QLatin1Char('('), 0, 0)));
        QVERIFY(message->text().contains(QFileInfo(relative).fileName()));
        QCOMPARE(TestFiles::read(earlier), QByteArray("an earlier export"));
        // A failed export also has to remove the temporary file it was writing.
        QVERIFY(QDir(m_home->path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files).isEmpty());

        // The next successful export clears the message.
        m_answer = m_home->filePath(QStringLiteral("fine.json"));
        view->exportHistory(HistoryView::ExportFormat::Json);
        QTRY_VERIFY(!message->isVisible());
    }
};

// Supplies `main` with a QApplication, which the widgets need, and runs the slots above. The moc
// output is included after it because the class with `Q_OBJECT` is defined in a source file and
// not in a header.
QTEST_MAIN(HistoryViewTest)
#include "HistoryViewTest.moc"
