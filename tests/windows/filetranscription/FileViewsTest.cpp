// The views of the file-transcription window on their own: the row in each state, the list's
// identities and signals, the drop zone's filtering of real dropped files, and the result pane's
// text, button rules and spoken-word shading. Driven by object names.
#include "RecordingSpeech.h"
#include "ViewTestSupport.h"
#include "windows/filetranscription/ElidedLabel.h"
#include "windows/filetranscription/FileDropZone.h"
#include "windows/filetranscription/FileListRow.h"
#include "windows/filetranscription/FileListView.h"
#include "windows/filetranscription/TranscriptionResultView.h"
#include "base/L10n.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

// Builds the views from hand-made TranscriptionFile values, with no coordinator behind them, and
// checks what they show and which signals they send. A test passes a new state in through
// setFiles, setFile or setSpeechState, then looks up child widgets by object name and reads them.
// The views report a click and leave the data alone, so a test plays the store's part itself: it
// changes its own copy of the file and hands that back. Layout, scrolling and speech events may
// arrive through the event loop, which is why some checks retry until they hold.
Q_DECLARE_METATYPE(TranscriptionFileStatus)

namespace {

// The word count is given by the caller and not counted from the text, so a test can tell a stored
// figure from a computed one: the row test stores 1234 for the single word "words". The character
// count is the QString length in UTF-16 units.
FileTranscriptionResult makeResult(const QString& text, qint64 words, QList<TranscriptionSegment> segments = {})
{
    FileTranscriptionResult result;
    result.text = text;
    result.wordCount = words;
    result.characterCount = text.size();
    result.language = QStringLiteral("en");
    result.segments = segments;
    return result;
}

}  // namespace

// Qt Test runs the private slots as separate tests, and each one builds its own views. The
// installed interface language is the state they share, so a test that changes it has to put it
// back.
class FileViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots. The expected texts below are English, so without this they
    // would depend on the locale of the machine.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    // Feeds rowShowsEachState, which runs once per newRow. The values must be streamed in the
    // order and with the exact types of the addColumn calls, hence 0.0 and QString() where a plain
    // 0 or "" would not match the column.
    void rowShowsEachState_data()
    {
        QTest::addColumn<TranscriptionFileStatus>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<QString>("statusText");
        // Visible controls: language, estimate, progress (with percent), view, retry, remove.
        QTest::addColumn<QString>("controls");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("tapSelects");
        // Seconds of processing per second of sound measured so far (0: none yet), and the
        // estimate shown.
        QTest::addColumn<double>("pace");
        QTest::addColumn<QString>("estimate");

        using S = TranscriptionFileStatus;
        // Nothing measured: no figure rather than a guess.
        QTest::newRow("pending") << S::Pending << 0.0 << QString() << false << "Waiting" << "language remove" << "" << false << 0.0
                                 << "";
        // The file lasts 125 seconds, so a pace of 0.5 gives 62.5 seconds of work, shown as ~1:02.
        // The half second is not rounded up.
        QTest::newRow("pending, pace measured") << S::Pending << 0.0 << QString() << false << "Waiting" << "language estimate remove"
                                                << "" << false << 0.5 << "~1:02";
        // 0.426 is chosen to tell cutting from rounding: 42.6 percent must read 42%, not 43%.
        // Language, retry and remove are hidden while the file is being processed.
        QTest::newRow("processing") << S::Processing << 0.426 << QString() << false << "Transcribing…" << "progress" << "42%" << false
                                    << 0.0 << "";
        // The count comes from the stored result and is written without a thousands separator.
        QTest::newRow("done") << S::Completed << 1.0 << QString() << true << "1234 words" << "language view retry remove" << "" << true
                              << 0.0 << "";
        // A completed file whose result is absent falls back to a plain word for its status, yet
        // still offers View and can be selected by a click.
        QTest::newRow("done without result") << S::Completed << 1.0 << QString() << false << "Done" << "language view retry remove" << ""
                                             << true << 0.0 << "";
        // The leftover progress of 0.3 must not bring the bar back: the state decides what is
        // visible, not the number.
        QTest::newRow("failed with message") << S::Failed << 0.3 << QStringLiteral("The file has no sound track.") << false
                                             << "The file has no sound track." << "language retry remove" << "" << false << 0.0 << "";
        QTest::newRow("failed without message") << S::Failed << 0.0 << QString() << false << "Failed" << "language retry remove" << ""
                                                << false << 0.0 << "";
    }

    void rowShowsEachState()
    {
        QFETCH(TranscriptionFileStatus, status);
        QFETCH(double, progress);
        QFETCH(QString, error);
        QFETCH(bool, hasResult);
        QFETCH(QString, statusText);
        QFETCH(QString, controls);
        QFETCH(QString, percent);
        QFETCH(bool, tapSelects);
        QFETCH(double, pace);
        QFETCH(QString, estimate);

        // The 125 seconds must appear as 2:05, and the name must be the last part of the path
        // without its folders.
        TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/media/talk.mp3")), 125);
        file.status = status;
        file.progress = progress;
        if (!error.isEmpty()) file.error = error;
        if (hasResult) file.result = makeResult(QStringLiteral("words"), 1234);
        // The table cannot hold an empty optional, so a pace of 0 stands for one and is turned
        // into nullopt here.
        FileListRow row(file, false, pace > 0 ? std::optional(pace) : std::nullopt);
        row.resize(520, 40);
        row.show();

        QCOMPARE(child<ElidedLabel>(row, "fileRowName")->fullText(), QStringLiteral("talk.mp3"));
        QCOMPARE(child<QLabel>(row, "fileRowDuration")->text(), QStringLiteral("2:05"));
        QCOMPARE(child<ElidedLabel>(row, "fileRowStatus")->fullText(), statusText);
        const QStringList expected = controls.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const std::pair<const char*, const char*> names[] = {{"language", "fileRowLanguage"}, {"estimate", "fileRowEstimate"},
                                                             {"progress", "fileRowProgress"}, {"progress", "fileRowPercent"},
                                                             {"view", "fileRowView"},         {"retry", "fileRowRetry"},
                                                             {"remove", "fileRowRemove"}};
        // Comparing for equality checks both directions: a listed control that is hidden fails,
        // and so does a visible one that is not listed. "progress" appears twice because the bar
        // and its percent label must come and go together.
        for (const auto& [control, name] : names)
            QVERIFY2(shown(row, name) == expected.contains(QLatin1String(control)), name);
        if (!estimate.isEmpty()) QCOMPARE(child<QLabel>(row, "fileRowEstimate")->text(), estimate);
        if (!percent.isEmpty()) {
            QCOMPARE(child<QLabel>(row, "fileRowPercent")->text(), percent);
            // The bar counts in thousandths, so 0.426 is 426 here while the label beside it shows
            // whole percents.
            QCOMPARE(child<QProgressBar>(row, "fileRowProgress")->value(), 426);
        }

        QSignalSpy selected(&row, &FileListRow::selectRequested);
        // The click is sent to the row widget itself and not to a button inside it, so this tests
        // selection by a tap on the row.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 20));
        QCOMPARE(selected.count(), tapSelects ? 1 : 0);
    }

    // A failure's message is read in full in a narrow list: it wraps over the lines it needs
    // instead of being shortened.
    void failedRowShowsItsWholeMessage()
    {
        // Long enough that it cannot fit on one line of a list 404 pixels wide.
        const QString message = QStringLiteral("Не удалось прочитать файл: в нём нет звуковой дорожки, которую можно расшифровать.");
        TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/media/broken.mkv")), 0);
        file.status = TranscriptionFileStatus::Failed;
        file.error = message;
        // The row is tested inside a list because the list gives it its width, and the wrapped
        // height follows from that width.
        FileListView list;
        list.resize(404, 300);
        list.setFiles({file}, std::nullopt);
        list.show();
        auto* status = child<ElidedLabel>(*list.rows().first(), "fileRowStatus");
        // The label has no useful width until the layout has run, and the height checks below
        // depend on it.
        QTRY_VERIFY(status->width() > 0);
        // text() is what the label displays, while fullText() is what it was given. Equality with
        // the message shows that nothing was cut out of it.
        QCOMPARE(status->text(), message);
        QVERIFY(status->height() >= status->heightForWidth(status->width()));
        // Half a line of slack separates one line from two. With a line height of 16 the limit is
        // 24: a single line of 16 fails and two lines of 32 pass.
        QVERIFY(status->heightForWidth(status->width()) > 3 * status->fontMetrics().height() / 2);  // more than one line
        // The label's rectangle is moved into the row's coordinates, so that the next check
        // catches a row too small to hold its wrapped label.
        const QRect inRow(status->mapTo(list.rows().first(), QPoint()), status->size());
        QVERIFY(list.rows().first()->rect().contains(inRow));
    }

    // Follows one row object from processing back to pending, as after a cancel, to show that
    // setFile undoes what the earlier state had hidden or shown.
    void cancelledRowReturnsToPending()
    {
        // 5400 seconds crosses the hour, so the duration gains a third field: 1:30:00. The long
        // name is there to overflow a row of 420 pixels.
        TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/media/long name of a recorded interview, part two.m4a")), 5400);
        file.status = TranscriptionFileStatus::Processing;
        file.progress = 0.5;
        FileListRow row(file, false);
        row.resize(420, 40);
        row.show();
        QCOMPARE(child<QLabel>(row, "fileRowDuration")->text(), QStringLiteral("1:30:00"));
        QVERIFY(!shown(row, "fileRowRemove"));
        QVERIFY(!shown(row, "fileRowLanguage"));
        // A long name is shortened in the middle and keeps its extension in sight.
        const QString visible = child<ElidedLabel>(row, "fileRowName")->text();
        QVERIFY2(visible.contains(QChar(0x2026)) && visible.endsWith(QStringLiteral(".m4a")), qPrintable(visible));

        file.status = TranscriptionFileStatus::Pending;
        file.progress = 0;
        // The pace brings the estimate back: 5400 seconds at 0.1 is 540 seconds of work.
        row.setFile(file, false, 0.1);  // at a pace an earlier file measured
        QVERIFY(shown(row, "fileRowRemove"));
        QVERIFY(shown(row, "fileRowLanguage"));
        QVERIFY(shown(row, "fileRowEstimate"));
        QVERIFY(!shown(row, "fileRowProgress"));
        QCOMPARE(child<ElidedLabel>(row, "fileRowStatus")->fullText(), QStringLiteral("Waiting"));
    }

    void rowLanguageMenuReportsAndWaitsForTheStore()
    {
        TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/media/a.wav")), 10);
        FileListRow row(file, false);
        auto* menu = child<QComboBox>(row, "fileRowLanguage");
        QCOMPARE(menu->currentText(), QStringLiteral("Auto"));
        QStringList labels;
        for (int i = 0; i < menu->count(); ++i) labels << menu->itemText(i);
        // The order matters as well as the labels, because the tests below pick a language by its
        // index. The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(labels, (QStringList{"RU", "EN", "ES", "Auto"}));

        QSignalSpy chosen(&row, &FileListRow::languageChosen);
        // Sends the signal a user's choice would send, without opening the popup. Index 0 is RU in
        // the list checked above.
        emit menu->activated(0);
        QCOMPARE(chosen.count(), 1);
        QVERIFY(chosen.at(0).at(0).value<TranscriptionLanguage>() == TranscriptionLanguage::Russian);
        QCOMPARE(menu->currentText(), QStringLiteral("Auto"));  // until the coordinator stores it
        file.language = TranscriptionLanguage::Russian;
        row.setFile(file, false);
        QCOMPARE(menu->currentText(), QStringLiteral("RU"));

        // The codes stay codes; the word for detection is the interface language's.
        L10n::install(QLocale(QLocale::Russian));
        // The row takes its labels while Russian is installed and keeps them after the switch
        // back. English is restored before the check because a failed QCOMPARE leaves the function
        // at once and would otherwise leave Russian in force for the tests that follow.
        FileListRow russian(file, false);
        L10n::install(QLocale(QLocale::English));
        QCOMPARE(child<QComboBox>(russian, "fileRowLanguage")->itemText(3), QStringLiteral("Авто"));
    }

    // Checks that rows are matched by file id and that the signals carry the id of the row they
    // came from, through adding, clicking and removing.
    void listKeepsRowsByIdAndReportsTheirIds()
    {
        FileListView list;
        list.resize(420, 200);
        list.show();
        QVERIFY(!shown(list, "clearAllButton"));
        QVERIFY(shown(list, "fileListEmpty"));

        // Two files of one name are two rows.
        TranscriptionFile first(QUrl::fromLocalFile(QStringLiteral("/a/talk.wav")), 30);
        TranscriptionFile second(QUrl::fromLocalFile(QStringLiteral("/b/talk.wav")), 40);
        first.status = second.status = TranscriptionFileStatus::Completed;
        // The selection is given by id. Both files are called talk.wav, so a match by name could
        // mark the wrong row.
        list.setFiles({first, second}, second.id());
        QCOMPARE(list.rows().size(), 2);
        QVERIFY(shown(list, "clearAllButton"));
        QVERIFY(!list.rows()[0]->isSelected());
        QVERIFY(list.rows()[1]->isSelected());
        // Kept to compare by address later: the same file must keep the same widget.
        FileListRow* secondRow = list.rows()[1];

        QSignalSpy selected(&list, &FileListView::fileSelected);
        QSignalSpy removed(&list, &FileListView::removeRequested);
        QSignalSpy language(&list, &FileListView::languageChanged);
        QSignalSpy cleared(&list, &FileListView::clearAllRequested);
        QTest::mouseClick(child<QPushButton>(*list.rows()[0], "fileRowView"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*secondRow, "fileRowRemove"), Qt::LeftButton);
        // Index 2 is ES. The second row still answers after its Remove click, since the click just
        // reports a request and the row goes when setFiles leaves its file out.
        emit child<QComboBox>(*secondRow, "fileRowLanguage")->activated(2);
        QTest::mouseClick(child<QPushButton>(list, "clearAllButton"), Qt::LeftButton);
        QCOMPARE(selected.value(0).at(0).toUuid(), first.id());
        QCOMPARE(removed.value(0).at(0).toUuid(), second.id());
        QCOMPARE(language.value(0).at(0).toUuid(), second.id());
        QVERIFY(language.value(0).at(1).value<TranscriptionLanguage>() == TranscriptionLanguage::Spanish);
        QCOMPARE(cleared.count(), 1);
        // Completed rows are selected by a tap, so a Remove click that also reached the row would
        // add a second selection and make this total 3.
        QCOMPARE(selected.count() + removed.count(), 2);

        // Removing the first keeps the second's row; an unknown selection marks nothing.
        second.progress = 1;
        // The random id belongs to no file in the list. It also replaces the earlier selection,
        // which pointed at the row that stays.
        list.setFiles({second}, QUuid::createUuid());
        QCOMPARE(list.rows(), QList<FileListRow*>{secondRow});
        QVERIFY(!secondRow->isSelected());
    }

    // Nothing is selected in either call, so the scrolling checked here is caused by the change to
    // Processing alone.
    void listBringsTheRunningFileIntoView()
    {
        FileListView list;
        list.resize(420, 160);
        list.show();
        QList<TranscriptionFile> files;
        // Eight rows are more than 160 pixels can show, which puts the last one out of sight.
        for (int i = 0; i < 8; ++i) files << TranscriptionFile(QUrl::fromLocalFile(QStringLiteral("/a/%1.wav").arg(i)), 30);
        list.setFiles(files, std::nullopt);
        QTest::qWait(50);
        FileListRow* last = list.rows().last();
        // An empty visible region means the row is wholly clipped by the scroll area. Without this
        // check the final one could pass with no scrolling at all.
        QVERIFY(last->visibleRegion().isEmpty());
        files.last().status = TranscriptionFileStatus::Processing;
        list.setFiles(files, std::nullopt);
        QTRY_VERIFY(!last->visibleRegion().isEmpty());
    }

    void dropZoneHandsOnSupportedFilesInDropOrder()
    {
        QTemporaryDir dir;
        // The names cover the filter's cases: b.wav before a.mp3 to expose sorting, an extension
        // in capitals, an unsupported one, and a name with none.
        QStringList names{"b.wav", "notes.txt", "clip.MP4", "a.mp3", "recording.ts", "no extension"};
        QList<QUrl> urls;
        for (const QString& name : names) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            urls << QUrl::fromLocalFile(file.fileName());
        }
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        // These become entries 6 and 7 of the list: a folder, and a URL that is not local although
        // its extension is supported.
        urls << QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder"))) << QUrl(QStringLiteral("https://example.invalid/remote.mp3"));

        FileDropZone zone;
        zone.resize(500, 400);
        zone.show();
        QSignalSpy dropped(&zone, &FileDropZone::filesDropped);
        dropUrls(zone, urls);
        QCOMPARE(dropped.count(), 1);
        const auto accepted = dropped.at(0).at(0).value<QList<QUrl>>();
        // Entries 0, 2, 3 and 4 are b.wav, clip.MP4, a.mp3 and recording.ts, still in the order
        // dropped.
        QCOMPARE(accepted, (QList<QUrl>{urls[0], urls[2], urls[3], urls[4]}));
        // The highlight of a drag over the zone must end with the drop.
        QVERIFY(!zone.isTargeted());

        dropUrls(zone, {urls[1], urls[5], urls[6]});
        QCOMPARE(dropped.count(), 1);  // nothing supported: nothing happens

        QSignalSpy select(&zone, &FileDropZone::selectFilesRequested);
        QTest::mouseClick(child<QPushButton>(zone, "selectFilesButton"), Qt::LeftButton);
        QCOMPARE(select.count(), 1);
        QCOMPARE(child<QLabel>(zone, "fileDropZoneFormats")->text(),
                 QStringLiteral("Supported formats: mp3, wav, m4a, flac, ogg, mp4, mov, mkv, webm, ts"));
    }

    void resultShowsTheTextInForce()
    {
        // Declared before the pane, so it is destroyed after it: the pane is built on a reference
        // to this speech service.
        RecordingSpeech speech;
        TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/media/talk.final.mp4")), 4000);
        file.status = TranscriptionFileStatus::Completed;
        // The times are chosen for the format. 7.5 is cut to 0:07, and 3725.4 passes the hour and
        // becomes 1:02:05.
        file.result = makeResult(QStringLiteral("Hello there. Late words."), 4,
                                 {{QStringLiteral("Hello there."), 0, 7.5}, {QStringLiteral("Late words."), 3725.4, 3727}});
        TranscriptionResultView pane(file, *speech.service);
        pane.resize(560, 300);
        pane.show();
        auto* text = child<QTextBrowser>(pane, "resultText");
        QCOMPARE(text->toPlainText(), QStringLiteral("Hello there. Late words."));
        QCOMPARE(child<QLabel>(pane, "resultWords")->text(), QStringLiteral("4 words"));
        QVERIFY(shown(pane, "resultTimestamps"));

        file.showTimestamps = true;
        pane.setFile(file);
        // Each segment takes a line of its own, replacing the single space that joins them in the
        // plain text.
        QCOMPARE(text->toPlainText(), QStringLiteral("[0:00 - 0:07] Hello there.\n[1:02:05 - 1:02:07] Late words."));
        QVERIFY(QFontInfo(text->font()).fixedPitch());

        // A summary is shown in the body font and hides the timestamps toggle; the counts beside
        // it are the summary's.
        file.summary = QStringLiteral("A greeting.");
        // showTimestamps is still true here, so this also shows that the summary wins over the
        // timestamped text.
        file.showSummary = true;
        pane.setFile(file);
        QCOMPARE(text->toPlainText(), QStringLiteral("A greeting."));
        QCOMPARE(child<QLabel>(pane, "resultWords")->text(), QStringLiteral("2 words"));
        QCOMPARE(child<QLabel>(pane, "resultChars")->text(), QStringLiteral("11 characters"));
        QVERIFY(!QFontInfo(text->font()).fixedPitch());
        QVERIFY(!shown(pane, "resultTimestamps"));
        QVERIFY(shown(pane, "resultShowFullText"));

        // A whole-text translation has no segments: no timestamps toggle while it is shown.
        file.showSummary = false;
        file.translatedText = QStringLiteral("Hola. Palabras tardías.");
        file.translationLanguage = QStringLiteral("es");
        file.showTranslation = true;
        pane.setFile(file);
        // showTimestamps has stayed on since the first change, yet the translation appears as
        // plain text. Its 23 characters count the accented letter as one.
        QCOMPARE(text->toPlainText(), QStringLiteral("Hola. Palabras tardías."));
        QCOMPARE(child<QLabel>(pane, "resultWords")->text(), QStringLiteral("3 words"));
        QCOMPARE(child<QLabel>(pane, "resultChars")->text(), QStringLiteral("23 characters"));
        QVERIFY(!shown(pane, "resultTimestamps"));
        QVERIFY(shown(pane, "resultShowOriginal"));
        file.showTranslation = false;
        pane.setFile(file);
        QVERIFY(shown(pane, "resultTimestamps"));
        QCOMPARE(child<QLabel>(pane, "resultWords")->text(), QStringLiteral("4 words"));

        // Queued again: the placeholder replaces text and actions.
        file.result.reset();
        pane.setFile(file);
        QVERIFY(shown(pane, "resultPlaceholder"));
        QVERIFY(!shown(pane, "resultActions"));
    }

    // Takes one pane through speech, translation and summary states. The file keeps its default
    // status, since having a result is enough for these buttons to appear.
    void resultButtonsFollowTheirRules()
    {
        RecordingSpeech speech;
        TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/media/talk.mp3")), 60);
        file.result = makeResult(QStringLiteral("Some words here."), 3);
        TranscriptionResultView pane(file, *speech.service);
        pane.setTargetLanguageCode(QStringLiteral("de"));
        pane.resize(700, 300);
        pane.show();

        // Generation while an export runs shows Play, not the generation status.
        pane.setSpeechState({.isPlaying = false, .isGenerating = true, .generationStatusText = QStringLiteral("Generating…"),
                             .isExportingAudio = true});
        QVERIFY(shown(pane, "resultPlay"));
        QVERIFY(!shown(pane, "resultGenerating"));
        QVERIFY(shown(pane, "resultCancelExport"));
        // Each call replaces the whole speech state. Fields left out return to their defaults, so
        // the export of the previous call is over here.
        pane.setSpeechState({.isGenerating = true, .generationStatusText = QStringLiteral("Generating…")});
        QVERIFY(shown(pane, "resultGenerating"));
        QVERIFY(!shown(pane, "resultPlay"));
        pane.setSpeechState({.isPlaying = true, .exportSuccess = true});
        QVERIFY(shown(pane, "resultStop"));
        QVERIFY(shown(pane, "resultExportDone"));
        // The finished export is shown by a button that cannot be clicked.
        QVERIFY(!child<QAbstractButton>(pane, "resultExportDone")->isEnabled());

        QSignalSpy translate(&pane, &TranscriptionResultView::translateRequested);
        QSignalSpy toggleTranslation(&pane, &TranscriptionResultView::toggleTranslationRequested);
        QSignalSpy summarize(&pane, &TranscriptionResultView::summarizeRequested);
        QSignalSpy toggleSummary(&pane, &TranscriptionResultView::toggleSummaryRequested);
        // Nothing is stored yet, so both clicks must ask for new work and not for a toggle.
        QTest::mouseClick(child<QAbstractButton>(pane, "resultTranslate"), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>(pane, "resultSummarize"), Qt::LeftButton);
        QCOMPARE(translate.count(), 1);
        QCOMPARE(summarize.count(), 1);

        // A stored translation into the current target and a stored summary are only shown again;
        // a translation into another target is made anew.
        file.translatedText = QStringLiteral("Einige Wörter.");
        file.translationLanguage = QStringLiteral("de");
        file.summary = QStringLiteral("Words.");
        pane.setFile(file);
        QTest::mouseClick(child<QAbstractButton>(pane, "resultTranslate"), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>(pane, "resultSummarize"), Qt::LeftButton);
        QCOMPARE(toggleTranslation.count(), 1);
        QCOMPARE(toggleSummary.count(), 1);
        // The stored translation is German, so with French as the target the same button asks for
        // a translation again, and the count goes from 1 to 2.
        pane.setTargetLanguageCode(QStringLiteral("fr"));
        QTest::mouseClick(child<QAbstractButton>(pane, "resultTranslate"), Qt::LeftButton);
        QCOMPARE(translate.count(), 2);

        // Running translation and summary offer their cancel buttons, with the server's state.
        file.isTranslating = true;
        // The summary button shown during work both reports the state and cancels. Its tooltip
        // names the server's start while that flag is set.
        file.isSummarizing = file.isServerStarting = true;
        pane.setFile(file);
        QVERIFY(!shown(pane, "resultTranslate"));
        QVERIFY(shown(pane, "resultCancelTranslation"));
        QVERIFY(shown(pane, "resultSummarizing"));
        QCOMPARE(child<QAbstractButton>(pane, "resultSummarizing")->toolTip(), L10n::text("fileTranscription.result.serverStarting"));
        QSignalSpy cancelled(&pane, &TranscriptionResultView::translationCancelled);
        QSignalSpy cancelSummary(&pane, &TranscriptionResultView::cancelSummarizationRequested);
        QTest::mouseClick(child<QAbstractButton>(pane, "resultCancelTranslation"), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>(pane, "resultSummarizing"), Qt::LeftButton);
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(cancelSummary.count(), 1);
    }

    void spokenWordIsShadedOnlyWhereItFits()
    {
        RecordingSpeech speech;
        TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/media/talk.mp3")), 60);
        file.result = makeResult(QStringLiteral("Take an umbrella today."), 4);
        TranscriptionResultView pane(file, *speech.service);
        auto* text = child<QTextBrowser>(pane, "resultText");
        // charFormat describes the character before the cursor, so the cursor is put one past the
        // position asked about: shadedAt(8) reads the "u" of "umbrella".
        auto shadedAt = [text](int position) {
            QTextCursor cursor(text->document());
            cursor.setPosition(position + 1);
            return cursor.charFormat().background().style() != Qt::NoBrush;
        };
        UserSettings settings;
        // Another, longer text is being spoken: its ranges are applied to the shown text as they are.
        speech.service->speak(file.result->text + QStringLiteral(" And a coat for the evening."), QStringLiteral("en"), settings);
        // The synthesiser's queue fills through the event loop, and the simulated word events need
        // the id of the queued utterance.
        QTRY_VERIFY(!speech.synth->queued.isEmpty());
        pane.setSpeechState({.isPlaying = true});
        // Start 8 and length 8 cover "umbrella" in the shown text, which begins the spoken one
        // too.
        speech.synth->willSpeak(speech.synth->queued[0].id, 8, 8);
        QTRY_VERIFY(shadedAt(8));
        QVERIFY(!shadedAt(2));
        // Start 30 and length 4 are "coat" in the spoken text, while the shown text ends after 23
        // characters. The old shading must go, and the range must not be pulled back onto the last
        // word, which position 21 checks.
        speech.synth->willSpeak(speech.synth->queued[0].id, 30, 4);  // beyond the shown text's end
        QTRY_VERIFY(!shadedAt(8));
        QVERIFY(!shadedAt(21));
        // Shades the word again, so that the stop below has something to remove.
        speech.synth->willSpeak(speech.synth->queued[0].id, 8, 8);
        QTRY_VERIFY(shadedAt(8));
        pane.setSpeechState({.isPlaying = false});
        QVERIFY(!shadedAt(8));
    }
};

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(FileViewsTest)
#include "FileViewsTest.moc"
