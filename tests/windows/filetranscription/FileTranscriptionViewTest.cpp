// The file-transcription window over the real coordinator, media reader and whisper.cpp (a
// scripted model), driven by object names: files generated here are dropped on it, run,
// cancelled, opened, saved and exported; the run control follows the engine; failures reach the
// screen.
#include "ViewTestSupport.h"
#include "WindowFixture.h"
#include "windows/filetranscription/ElidedLabel.h"
#include "windows/filetranscription/FileListRow.h"
#include "windows/filetranscription/FileListView.h"
#include "windows/filetranscription/FileTranscriptionView.h"
#include "windows/filetranscription/TranscriptionResultView.h"
#include "base/L10n.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace {

// Sends the paths as one drop of local-file URLs, in the order given, so a test can mix good, bad
// and duplicate files in a single gesture.
void dropFiles(QWidget& target, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    dropUrls(target, urls);
}

// Gives the queue as one "name: status" line per row, such as "greeting.wav: Waiting", so a single
// comparison checks the number, order and state of the rows. It reads the label's full text, since
// what is painted may be shortened to the row's width.
QStringList statuses(const FileTranscriptionView& window)
{
    QStringList texts;
    for (FileListRow* row : child<FileListView>(window, "fileList")->rows())
        texts << row->file().filename() + QStringLiteral(": ") + child<ElidedLabel>(*row, "fileRowStatus")->fullText();
    return texts;
}

}  // namespace

// Each test gets a new home and fixture and drives a real window whose file panels are replaced by
// answers kept in the members below. A test sets the answer first, then clicks the control that
// asks for it.
class FileTranscriptionViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Holds the coordinator, settings, history and speech service that a window is built on. A
    // window must therefore go before the fixture does; the tests keep theirs in a local pointer,
    // which is released before cleanup() runs.
    std::unique_ptr<WindowFixture> m_f;
    // What the panels answer; none: the panel was cancelled.
    std::optional<QString> m_savePath;
    std::optional<QString> m_folder;
    // Empty stands for a cancelled media panel, which gives no answer at all, unlike the save and
    // folder panels, which answer with nothing chosen.
    QStringList m_chosenMedia;

    // The fakes read the members when a panel is asked for, not when the window is built, so a
    // test can change the answer between two clicks in the same window. They answer within the
    // call, so no dialog has to be found or closed.
    FilePanels panels()
    {
        FilePanels p;
        p.chooseMediaFiles = [this](QWidget*, FilePanels::UrlsDone done) {
            if (m_chosenMedia.isEmpty()) return;
            QList<QUrl> urls;
            for (const QString& path : m_chosenMedia) urls << QUrl::fromLocalFile(path);
            done(urls);
        };
        p.chooseTextSaveURL = [this](QWidget*, const QString&, FilePanels::UrlDone done) {
            // Cancelling still calls back here, with an empty optional.
            done(m_savePath ? std::optional(QUrl::fromLocalFile(*m_savePath)) : std::nullopt);
        };
        // A copy of the same fake: audio saving would take its answer from m_savePath too.
        p.chooseAudioSaveURL = p.chooseTextSaveURL;
        p.chooseFolder = [this](QWidget*, FilePanels::UrlDone done) {
            done(m_folder ? std::optional(QUrl::fromLocalFile(*m_folder)) : std::nullopt);
        };
        return p;
    }

    std::unique_ptr<FileTranscriptionView> openWindow()
    {
        // The caller owns the window. State set on the fixture before this call tests what the
        // window shows at first; state set afterwards tests that it follows changes.
        auto window = std::make_unique<FileTranscriptionView>(*m_f->coordinator, m_f->appState, *m_f->speech.service, panels());
        window->show();
        return window;
    }

private slots:
    // The tests compare English texts such as "Waiting" and "Could not translate", so the language
    // must not depend on the machine.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void init()
    {
        // The home is made before the fixture and removed after it, so the fixture lives wholly
        // inside the temporary home.
        m_home = std::make_unique<TempHome>();
        m_f = std::make_unique<WindowFixture>();
        // Qt Test runs all test functions on one object, so an answer left by one test would
        // otherwise reach the next.
        m_savePath.reset();
        m_folder.reset();
        m_chosenMedia.clear();
    }

    void cleanup()
    {
        // Reverse of the order in init().
        m_f.reset();
        m_home.reset();
    }

    // Each row gives a state without an engine and the one control expected for it. The download
    // flag decides, not the figure: zero progress still counts as downloading while the flag is
    // set, and full progress without the flag is still only initializing.
    void runControlFollowsTheEngine_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<double>("download");
        QTest::addColumn<QString>("control");
        QTest::newRow("before onboarding") << false << false << 0.0 << "setupRequired";
        QTest::newRow("downloading") << true << true << 0.42 << "modelDownloading";
        QTest::newRow("downloading, before its first byte") << true << true << 0.0 << "modelDownloading";
        QTest::newRow("not started") << true << false << 0.0 << "modelInitializing";
        QTest::newRow("downloaded") << true << false << 1.0 << "modelInitializing";
    }

    // Checks the control twice: as the window opens in the row's state, and again when an engine
    // arrives while the window is already up.
    void runControlFollowsTheEngine()
    {
        QFETCH(bool, onboarded);
        QFETCH(bool, downloading);
        QFETCH(double, download);
        QFETCH(QString, control);
        m_f->appState.updateSettings([&](UserSettings& s) { s.hasCompletedOnboarding = onboarded; });
        m_f->appState.setModelDownloading(downloading);
        m_f->appState.setModelDownloadProgress(download);
        auto window = openWindow();
        // An empty queue shows the drop zone and nothing of the queue.
        QVERIFY(shown(*window, "fileDropZone"));
        QVERIFY(!shown(*window, "fileList"));
        QVERIFY(!shown(*window, "resultView"));
        // Compares the visibility of all five controls with the expected name, so a second control
        // shown beside the right one fails as well. The name is passed as the message to tell
        // which one was wrong.
        for (const char* name : {"setupRequired", "modelDownloading", "modelInitializing", "transcribeButton", "stopButton"})
            QVERIFY2(shown(*window, name) == (control == QLatin1String(name)), name);
        // The percentage is cut to a whole number: 0.42 must read "42%", and a download before its
        // first byte "0%".
        if (control == QLatin1String("modelDownloading"))
            QCOMPARE(child<QLabel>(*window, "modelDownloadPercent")->text(), QStringLiteral("%1%").arg(int(download * 100)));

        // Whatever control the row started with, it must give way to the transcribe button.
        m_f->provideEngine();
        QTRY_VERIFY(shown(*window, "transcribeButton"));
        QVERIFY(!child<QAbstractButton>(*window, "transcribeButton")->isEnabled());  // nothing pending
        QVERIFY(!shown(*window, "setupRequired") && !shown(*window, "modelInitializing"));
    }

    // Follows one queue from drop to result. Its size goes from 3 to 4 with later.wav, back to 3
    // when that is removed, and to 4 again when it is dropped after the run.
    void droppedFilesRunAndShowTheirResults()
    {
        const QString speech = m_f->speechFile(QStringLiteral("greeting.wav"), QStringLiteral("Hello world, this is a test."));
        const QString tone = m_f->toneFile(QStringLiteral("tone.mp3"), 3);
        const QString notes = m_f->textFile(QStringLiteral("notes.txt"), "not media");
        const QString broken = m_f->textFile(QStringLiteral("broken.ogg"), "this is not an ogg file at all");
        QVERIFY(!speech.isEmpty() && !tone.isEmpty());
        m_f->provideEngine();
        auto window = openWindow();
        QVERIFY(shown(*window, "autoDetectHint"));

        dropFiles(*child(*window, "fileDropZone"), {speech, tone, notes, broken});
        // Four files are dropped but three are queued: notes.txt is left out, while broken.ogg
        // gets a row that carries its failure.
        QTRY_COMPARE(m_f->coordinator->files().size(), 3);
        QTRY_VERIFY(shown(*window, "fileList"));
        QVERIFY(!shown(*window, "fileDropZone"));
        QTRY_VERIFY(statuses(*window).last().startsWith(QStringLiteral("broken.ogg: ")));
        QVERIFY(!statuses(*window).last().endsWith(QStringLiteral("Waiting")));  // the reader's message
        QCOMPARE(statuses(*window).first(), QStringLiteral("greeting.wav: Waiting"));
        // No pace measured yet: no figure, neither in all nor for a row.
        QVERIFY(!shown(*window, "remainingTime"));
        QVERIFY(!shown(*child<FileListView>(*window, "fileList")->rows().first(), "fileRowEstimate"));
        QVERIFY(!shown(*window, "exportMenu"));

        // The tile and the list take further drops; a file already queued is not queued twice.
        dropFiles(*child(*window, "addFilesTile"), {tone});
        // A fixed wait, because the count is already 3: a retrying comparison would pass at once,
        // before a wrongly queued duplicate could appear.
        QTest::qWait(200);
        QCOMPARE(m_f->coordinator->files().size(), 3);
        const QString later = m_f->toneFile(QStringLiteral("later.wav"), 1);
        dropFiles(*child(*window, "fileList"), {later, speech});
        // The drop holds one new file and one already queued, so the count rises by one, not two.
        QTRY_COMPARE(m_f->coordinator->files().size(), 4);
        QCOMPARE(m_f->coordinator->files().last().filename(), QStringLiteral("later.wav"));
        // Taken out so that the run covers only the first three files, and so that the same file
        // can be dropped again at the end without counting as a duplicate.
        m_f->coordinator->removeFile(m_f->coordinator->files().last().id());

        // The spy is made before the click so that the signal cannot be missed.
        QSignalSpy finished(m_f->coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        QTest::mouseClick(child<QAbstractButton>(*window, "transcribeButton"), Qt::LeftButton);
        // Checked without waiting: the control must change within the click itself.
        QVERIFY(shown(*window, "stopButton"));
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
        QTRY_VERIFY(shown(*window, "transcribeButton"));
        // The third row is left out, as it holds the reader's message for broken.ogg. Both good
        // files give two words because the scripted model answers "Hello world" whatever the audio
        // says.
        QCOMPARE(statuses(*window).mid(0, 2), (QStringList{"greeting.wav: 2 words", "tone.mp3: 2 words"}));
        QVERIFY(shown(*window, "exportMenu"));
        QVERIFY(!shown(*window, "remainingTime"));
        // The broken file leaves no record. The newest record comes first, so tone.mp3, second in
        // the queue, heads the list.
        QCOMPARE(m_f->history.records().size(), 2);
        QCOMPARE(m_f->history.records().first().fileName, std::optional<QString>(QStringLiteral("tone.mp3")));
        QCOMPARE(m_f->history.records().last().fileName, std::optional<QString>(QStringLiteral("greeting.wav")));

        // Opening a result, showing its timestamps, closing it.
        FileListRow* first = child<FileListView>(*window, "fileList")->rows().first();
        QTest::mouseClick(child<QAbstractButton>(*first, "fileRowView"), Qt::LeftButton);
        QTRY_VERIFY(window->resultView());
        QVERIFY(first->isSelected());
        auto* text = child<QTextBrowser>(*window->resultView(), "resultText");
        QCOMPARE(text->toPlainText(), QStringLiteral("Hello world"));
        QTest::mouseClick(child<QAbstractButton>(*window->resultView(), "resultTimestamps"), Qt::LeftButton);
        // The same text box switches to one line per timed segment, so the pointer taken above
        // still serves.
        QTRY_VERIFY(text->toPlainText().startsWith(QStringLiteral("[0:00 - 0:01] Hello\n[0:01 - 0:02] world")));
        QTest::mouseClick(child<QAbstractButton>(*window->resultView(), "resultClose"), Qt::LeftButton);
        // The result view is gone from here on, and its text box must not be used again. Closing
        // must also clear the coordinator's selection, not merely hide the view.
        QTRY_VERIFY(!window->resultView());
        QVERIFY(!m_f->coordinator->selectedFileId());

        // A file added now waits at the pace the run measured.
        dropFiles(*child(*window, "fileList"), {later});
        QTRY_COMPARE(m_f->coordinator->files().size(), 4);
        // The figure needs both a measured pace and a waiting file: it was hidden before the run
        // for want of the first, and just after it for want of the second.
        QTRY_VERIFY(shown(*window, "remainingTime"));
        QVERIFY(shown(*child<FileListView>(*window, "fileList")->rows().last(), "fileRowEstimate"));
    }

    // The queue takes the height the window gives it: eight files fit in a tall window without
    // scrolling; above a result it keeps its share, and no more than its rows need.
    void queueTakesTheRoomTheWindowGives()
    {
        QList<QUrl> urls;
        for (int i = 0; i < 6; ++i) urls << QUrl::fromLocalFile(m_f->toneFile(QStringLiteral("part %1.wav").arg(i), 1));
        for (const char* broken : {"broken.ogg", "broken.mkv"})
            urls << QUrl::fromLocalFile(m_f->textFile(QLatin1String(broken), "not media"));
        // Waits until all eight files are queued, so the window opens on a full list and the
        // heights measured below do not shift as rows arrive.
        QCoro::waitFor(m_f->coordinator->addFiles(urls));
        QCOMPARE(m_f->coordinator->files().size(), 8);
        auto window = openWindow();
        auto* strip = child(*window, "queueStrip");
        auto* list = child<FileListView>(*window, "fileList");
        auto* scroll = child<QScrollArea>(*window, "fileListScroll");

        window->resize(600, 500);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);  // eight rows do not fit
        // Read only after the scroll bar check has let the first layout settle.
        const int small = strip->height();
        window->resize(1600, 951);
        // The window grows from 500 to 951, by 451, and with no result open the queue must take
        // all of it.
        QTRY_COMPARE(strip->height(), small + 451);
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);

        // Nothing has been transcribed here; selecting a file is enough to open the result view.
        m_f->coordinator->setSelectedFileId(m_f->coordinator->files().first().id());
        QTRY_VERIFY(window->resultView() && window->resultView()->height() > strip->height());
        // The lower bound keeps the queue usable; the upper one leaves no empty space under its
        // last row.
        QVERIFY(strip->height() >= 150 && strip->height() <= list->heightForAllRows());
        QVERIFY(strip->height() > 300);  // its share of the height, not a few rows
        window->resize(1600, 700);
        QTRY_VERIFY(strip->height() >= 150 && window->resultView()->height() >= 150);
    }

    // Stops a run in the middle of recognition. The recording lasts 900 seconds so that the stop
    // click lands while work is still going on.
    void stopReturnsTheRunningFileToWaiting()
    {
        const QString longFile = m_f->toneFile(QStringLiteral("lecture.flac"), 900);
        QVERIFY(!longFile.isEmpty());
        m_f->provideEngine();
        // Must be set before the click on Select Files, which asks the fake panel at once.
        m_chosenMedia = {longFile};
        auto window = openWindow();
        QTest::mouseClick(child<QAbstractButton>(*window, "selectFilesButton"), Qt::LeftButton);
        QTRY_COMPARE(statuses(*window), QStringList{"lecture.flac: Waiting"});
        QVERIFY(!shown(*window, "remainingTime"));  // nothing measured yet

        QSignalSpy finished(m_f->coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        QTest::mouseClick(child<QAbstractButton>(*window, "transcribeButton"), Qt::LeftButton);
        // Into recognition: reading is a sliver of the file's time, two of 32 windows are more.
        QTRY_VERIFY_WITH_TIMEOUT(m_f->coordinator->files().first().progress > 0.05, 60000);
        FileListRow* row = child<FileListView>(*window, "fileList")->rows().first();
        QVERIFY(shown(*row, "fileRowProgress"));
        // A file being transcribed offers no removal.
        QVERIFY(!shown(*row, "fileRowRemove"));
        QTest::mouseClick(child<QAbstractButton>(*window, "stopButton"), Qt::LeftButton);
        // The row must be back to waiting within the click, before the run itself has ended; the
        // finished signal is awaited only afterwards.
        QCOMPARE(statuses(*window), QStringList{"lecture.flac: Waiting"});
        QVERIFY(shown(*window, "transcribeButton"));
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
        // The aborted recognition unwinding later changes nothing: still waiting, no message.
        QTest::qWait(200);
        QCOMPARE(statuses(*window), QStringList{"lecture.flac: Waiting"});
        QVERIFY(child<QAbstractButton>(*window, "transcribeButton")->isEnabled());
        QVERIFY(m_f->history.records().isEmpty());
    }

    // Takes one finished file through a failed save, a good save, an export, a declined model
    // download and two failed ones. The steps share one window, so each closes its message box
    // before the next looks for a box of the same name.
    void saveAndExportFailuresAreShown()
    {
        const QString speech = m_f->speechFile(QStringLiteral("talk.final.wav"), QStringLiteral("Hello world."));
        m_f->provideEngine();
        auto window = openWindow();
        dropFiles(*child(*window, "fileDropZone"), {speech});
        // The dropped file is taken in later, and a run started before that would have nothing to
        // do.
        QTRY_VERIFY(m_f->coordinator->hasPendingFiles());
        QSignalSpy finished(m_f->coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        m_f->coordinator->startTranscription();
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1, 60000);
        m_f->coordinator->setSelectedFileId(m_f->coordinator->files().first().id());
        QTRY_VERIFY(window->resultView());

        // Saving into a folder that does not exist: the alert names the failure.
        m_savePath = m_f->dir.filePath(QStringLiteral("missing/talk.txt"));
        QTest::mouseClick(child<QAbstractButton>(*window->resultView(), "resultSave"), Qt::LeftButton);
        QTRY_VERIFY(window->findChild<QMessageBox*>(QStringLiteral("actionError")));
        auto* alert = window->findChild<QMessageBox*>(QStringLiteral("actionError"));
        QCOMPARE(alert->windowTitle(), QStringLiteral("Could not save the transcript"));
        QVERIFY(!alert->text().isEmpty() && alert->informativeText().isEmpty());
        // OK must also clear the error in the coordinator, not just close the box.
        alert->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!m_f->coordinator->actionError());

        // A good save writes the shown text; Export All writes one file per result.
        m_savePath = m_f->dir.filePath(QStringLiteral("talk.txt"));
        // The fake panel answers within the click and the save is done by then, so the file can be
        // opened without waiting.
        QTest::mouseClick(child<QAbstractButton>(*window->resultView(), "resultSave"), Qt::LeftButton);
        QFile saved(*m_savePath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), *m_f->coordinator->files().first().displayText());
        m_folder = m_f->dir.filePath(QStringLiteral("export"));
        QVERIFY(QDir().mkpath(*m_folder));
        auto* exportMenu = child<QToolButton>(*window, "exportMenu");
        // The action is triggered directly, so the menu need not pop up.
        exportMenu->menu()->findChild<QAction*>(QStringLiteral("exportAllAction"))->trigger();
        // Only the last suffix is replaced: talk.final.wav becomes talk.final.txt, not talk.txt.
        QTRY_VERIFY(QFile::exists(QDir(*m_folder).filePath(QStringLiteral("talk.final.txt"))));

        // Translating without a language model on disk offers its download instead of failing.
        QTest::mouseClick(child<QAbstractButton>(*window->resultView(), "resultTranslate"), Qt::LeftButton);
        QTRY_VERIFY(window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer")));
        auto* offer = window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer"));
        // The offer must name the model that is lacking.
        QVERIFY(offer->text().contains(*m_f->coordinator->missingLanguageModel()));
        offer->reject();
        // Waits for the declined offer to go, or the search after the next click could find this
        // old box.
        QTRY_VERIFY(!window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer")));
        QVERIFY(!m_f->coordinator->files().first().isTranslating);
        // Summarize offers the same download, not an error.
        QTest::mouseClick(child<QAbstractButton>(*window->resultView(), "resultSummarize"), Qt::LeftButton);
        QTRY_VERIFY(window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer")));
        QVERIFY(!window->findChild<QMessageBox*>(QStringLiteral("actionError")));
        window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer"))->reject();
        QTRY_VERIFY(!window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer")));
        QVERIFY(!m_f->coordinator->files().first().isSummarizing);
        // Asking again asks again.
        QTest::mouseClick(child<QAbstractButton>(*window->resultView(), "resultTranslate"), Qt::LeftButton);
        QTRY_VERIFY(window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer")));

        // Download goes on to translate (or summarise): the file translates from the click, and a
        // hub that refuses the model is told in this window, under the action's name, once.
        LocalHttpServer hub;  // knows no model: 404
        // Sends the model download to the local server. The guard below unsets the variable even
        // if a check fails and returns early, and does so before the server itself is destroyed.
        qputenv("PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(hub.baseUrl()));
        const auto restore = qScopeGuard([] { qunsetenv("PARLANSCRIBE_HUB_URL"); });
        // Looked up again, because the earlier pointer belongs to an offer that has since been
        // closed.
        offer = window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer"));
        QTest::mouseClick(child<QAbstractButton>(*offer, "downloadLanguageModel"), Qt::LeftButton);
        // Checked right after the click, while the download is still to come.
        QVERIFY(m_f->coordinator->files().first().isTranslating);
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QMessageBox*>(QStringLiteral("actionError")), 30000);
        alert = window->findChild<QMessageBox*>(QStringLiteral("actionError"));
        QCOMPARE(alert->windowTitle(), QStringLiteral("Could not translate"));
        // The alert shows the download's own error, while its title names the action the user
        // asked for.
        QCOMPARE(alert->text(), *m_f->appState.llmDownloadError());
        QVERIFY(!m_f->coordinator->files().first().isTranslating);
        alert->button(QMessageBox::Ok)->click();
        // Must be gone before the next part, which waits for an error box of the same name and
        // would otherwise accept this one.
        QTRY_VERIFY(!window->findChild<QMessageBox*>(QStringLiteral("actionError")));

        QTest::mouseClick(child<QAbstractButton>(*window->resultView(), "resultSummarize"), Qt::LeftButton);
        // The failed download left the model missing, so Summarize makes the offer again instead
        // of failing outright.
        QTRY_VERIFY(window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer")));
        offer = window->findChild<QMessageBox*>(QStringLiteral("languageModelOffer"));
        QTest::mouseClick(child<QAbstractButton>(*offer, "downloadLanguageModel"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QMessageBox*>(QStringLiteral("actionError")), 30000);
        alert = window->findChild<QMessageBox*>(QStringLiteral("actionError"));
        // The same download failure now comes under the other action's title.
        QCOMPARE(alert->windowTitle(), QStringLiteral("Could not summarize"));
        QCOMPARE(alert->text(), *m_f->appState.llmDownloadError());
        QVERIFY(!m_f->coordinator->files().first().isSummarizing);
    }
};

// Supplies main() with an application object and runs the private slots. The .moc include below is
// needed because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(FileTranscriptionViewTest)
#include "FileTranscriptionViewTest.moc"
