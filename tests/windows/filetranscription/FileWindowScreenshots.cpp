// Renders the file-transcription views in each state, light and dark, to PNG files for review:
//   parlanscribe-filewindow-screenshots OUTPUT_DIR [LANGUAGE]
// Runs against a throw-away data folder; the system voice is a recording synthesiser.
#include "RecordingSpeech.h"
#include "WindowFixture.h"
#include "windows/filetranscription/FileTranscriptionView.h"
#include "windows/filetranscription/AddFilesTile.h"
#include "windows/filetranscription/FileDropZone.h"
#include "windows/filetranscription/FileListView.h"
#include "windows/filetranscription/TranscriptionResultView.h"
#include "base/L10n.h"
#include "support/Screenshots.h"
#include "windows/common/SymbolTheme.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QMimeData>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>

namespace {

// Gives the sample files a common folder. No file is created at that path; the name and duration
// are there to be displayed.
TranscriptionFile makeFile(const QString& name, double duration, TranscriptionFileStatus status)
{
    TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/home/user/Recordings/") + name), duration);
    file.status = status;
    return file;
}

// Derives the text and both counts from the segments, so the plain view, the timestamped view and
// the figures beside them agree in the pictures.
FileTranscriptionResult sampleResult()
{
    FileTranscriptionResult result;
    result.segments = QList<TranscriptionSegment>{
        {QStringLiteral("Good morning, everyone, and thank you for joining the quarterly review."), 0, 4.6},
        {QStringLiteral("We start with the sales figures, then the plans for the new office."), 4.6, 9.8},
        {QStringLiteral("Anna will present the budget after the break."), 9.8, 13.2}};
    // A space goes before every segment but the first, so the text neither starts with a space nor
    // runs sentences together.
    for (const TranscriptionSegment& segment : *result.segments) result.text += (result.text.isEmpty() ? QString() : QStringLiteral(" ")) + segment.text;
    // Splitting at spaces counts 11, 13 and 8 words in the three segments, 32 in all. Punctuation
    // stays attached to its word and adds nothing.
    result.wordCount = result.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    result.characterCount = result.text.size();
    result.language = QStringLiteral("en");
    return result;
}

// Draws the views one by one without a coordinator, setting each state by hand. Each block's
// widgets are destroyed at its end, before the next block begins. Within the result block the file
// and pane are carried from picture to picture, so the flags one state set must be cleared before
// the next.
void renderAll(RecordingSpeech& speech)
{
    {
        FileDropZone zone;
        zone.resize(600, 420);
        zone.show();
        Screenshots::save(zone, QStringLiteral("filewindow-dropzone"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/talk.mp3"))});
        // A drag that enters and is not dropped leaves the zone highlighted for the picture. The
        // event holds a pointer to the mime data, which therefore has to live as long as the event
        // does.
        QDragEnterEvent enter(zone.rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&zone, &enter);
        Screenshots::save(zone, QStringLiteral("filewindow-dropzone-targeted"));
    }
    {
        // The tile and the list are placed side by side under one parent so that they are saved as
        // a single picture. The list has the stretch and takes the width the tile leaves.
        QWidget strip;
        auto* row = new QHBoxLayout(&strip);
        row->setSpacing(12);
        auto* tile = new AddFilesTile(&strip);
        row->addWidget(tile);
        auto* list = new FileListView(&strip);
        row->addWidget(list, 1);
        strip.resize(640, 300);
        strip.show();

        // One file per state, so a single picture shows the four kinds of row together. The long
        // name of the finished one also shows how a name is shortened.
        TranscriptionFile pending = makeFile(QStringLiteral("interview-part-2.m4a"), 1845, TranscriptionFileStatus::Pending);
        TranscriptionFile processing = makeFile(QStringLiteral("lecture.mp4"), 3725, TranscriptionFileStatus::Processing);
        processing.progress = 0.426;
        processing.language = TranscriptionLanguage::English;
        TranscriptionFile done = makeFile(QStringLiteral("quarterly review, recorded in the big meeting room.wav"), 13, TranscriptionFileStatus::Completed);
        done.result = sampleResult();
        TranscriptionFile failed = makeFile(QStringLiteral("broken.mkv"), 0, TranscriptionFileStatus::Failed);
        failed.error = QStringLiteral("The file has no sound track.");
        // The finished file is the selected one, so the picture includes the selection mark.
        list->setFiles({pending, processing, done, failed}, done.id());
        Screenshots::save(strip, QStringLiteral("filewindow-list"));
        list->setFiles({}, std::nullopt);
        Screenshots::save(strip, QStringLiteral("filewindow-list-empty"));
    }
    {
        TranscriptionFile file = makeFile(QStringLiteral("quarterly-review.wav"), 13, TranscriptionFileStatus::Completed);
        file.result = sampleResult();
        TranscriptionResultView pane(file, *speech.service);
        // The same language as the sample translation below, so the pane treats that translation
        // as one into the current target.
        pane.setTargetLanguageCode(QStringLiteral("es"));
        pane.show();
        QTest::qWait(50);  // the bar's hidden buttons leave its first size hint
        pane.resize(600, 300);
        Screenshots::save(pane, QStringLiteral("filewindow-result"));

        file.showTimestamps = true;
        pane.setFile(file);
        Screenshots::save(pane, QStringLiteral("filewindow-result-timestamps"));

        file.translatedText = QStringLiteral("Buenos días a todos y gracias por asistir a la revisión trimestral. Empezamos con las cifras de ventas.");
        file.translationLanguage = QStringLiteral("es");
        file.showTranslation = true;
        // Timestamps are switched off again here, so the later pictures of the original text show
        // it plain.
        file.showTimestamps = false;
        pane.setFile(file);
        Screenshots::save(pane, QStringLiteral("filewindow-result-translation"));

        // The translation stays stored but hidden, so this picture shows the original text with
        // both jobs running.
        file.showTranslation = false;
        file.isTranslating = true;
        file.isSummarizing = file.isServerStarting = true;
        pane.setFile(file);
        Screenshots::save(pane, QStringLiteral("filewindow-result-working"));

        file.isTranslating = file.isSummarizing = file.isServerStarting = false;
        file.summary = QStringLiteral("A quarterly review: sales figures, the new office, and the budget after the break.");
        file.showSummary = true;
        pane.setFile(file);
        Screenshots::save(pane, QStringLiteral("filewindow-result-summary"));

        // The spoken text is the original, so the summary has to be put away before a word of it
        // can be shaded.
        file.showSummary = false;
        pane.setFile(file);
        UserSettings settings;
        // Speaking fills the synthesiser's queue through the event loop, hence the wait. The word
        // event then needs the id of a queued utterance and is skipped if there is none.
        speech.service->speak(file.result->text, QStringLiteral("en"), settings);
        QTest::qWait(50);
        if (!speech.synth->queued.isEmpty()) speech.synth->willSpeak(speech.synth->queued[0].id, 33, 7);
        QTest::qWait(50);
        pane.setSpeechState({.isPlaying = true});
        Screenshots::save(pane, QStringLiteral("filewindow-result-speaking"));
        // Ends the utterance before the pane is put into the generating and exporting states,
        // which are set by hand and involve no speech.
        speech.service->systemEngine().stop();
        pane.setSpeechState({.isGenerating = true, .generationStatusText = QStringLiteral("Generating speech… 2/5"), .isExportingAudio = false});
        Screenshots::save(pane, QStringLiteral("filewindow-result-generating"));
        pane.setSpeechState({.isExportingAudio = true});
        Screenshots::save(pane, QStringLiteral("filewindow-result-exporting"));
        pane.setSpeechState({.exportSuccess = true});
        Screenshots::save(pane, QStringLiteral("filewindow-result-exported"));

        file.result.reset();
        // An empty state clears the finished-export mark of the previous picture.
        pane.setSpeechState({});
        pane.setFile(file);
        Screenshots::save(pane, QStringLiteral("filewindow-result-placeholder"));
    }
}

// Polls every 50 ms with the event loop running, for at most 600 rounds or about 30 seconds. It
// returns in the same way whether the condition came true or time ran out, so callers that need a
// dialog look it up again and skip its picture if it is absent.
void settle(const std::function<bool()>& done)
{
    for (int i = 0; i < 600 && !done(); ++i) QTest::qWait(50);
}

// The whole window over the real coordinator, from the empty queue to results and failures.
void renderWindow()
{
    // Declared before the window, which holds on to its coordinator, state and speech service, so
    // that it is destroyed after it.
    WindowFixture f;
    // The file choosers are replaced by ones that do nothing and never call back, so no dialog can
    // open and hold up the run.
    FilePanels panels;
    panels.chooseMediaFiles = [](QWidget*, FilePanels::UrlsDone) {};
    panels.chooseTextSaveURL = panels.chooseAudioSaveURL = [](QWidget*, const QString&, FilePanels::UrlDone) {};
    panels.chooseFolder = [](QWidget*, FilePanels::UrlDone) {};
    FileTranscriptionView window(*f.coordinator, f.appState, *f.speech.service, panels);
    window.show();
    window.resize(600, 500);
    Screenshots::save(window, QStringLiteral("window-setup-required"));
    // With onboarding complete the window moves past its setup notice. The target language is
    // Spanish to match the translation stored later.
    f.appState.updateSettings([](UserSettings& s) {
        s.hasCompletedOnboarding = true;
        s.translationTargetLanguage = QStringLiteral("es");
    });
    f.appState.setModelDownloading(true);
    f.appState.setModelDownloadProgress(0.42);
    Screenshots::save(window, QStringLiteral("window-model-downloading"));
    f.appState.setModelDownloading(false);
    f.appState.setModelDownloadProgress(1.0);
    // The download is over but no engine has been provided yet, which is the state between the two
    // that this picture needs.
    Screenshots::save(window, QStringLiteral("window-model-initializing"));

    const QString talk = f.speechFile(QStringLiteral("team meeting.wav"), QStringLiteral("Good morning everyone, the meeting starts now."));
    const QString lecture = f.toneFile(QStringLiteral("lecture, recorded in the main hall.flac"), 600);
    const QString clip = f.toneFile(QStringLiteral("clip.mp3"), 4);
    const QString broken = f.textFile(QStringLiteral("broken.mkv"), "not a video");
    // A named pipe with a media extension, readable and writable by its owner. It joins the queue
    // beside the ordinary files to show how such an entry is listed.
    const QString pipe = f.dir.filePath(QStringLiteral("stream.mp3"));
    ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
    FileTranscriptionCoordinator& c = *f.coordinator;
    // Runs the event loop until the coroutine has finished, so the files have been taken in before
    // the engine arrives and the queue is drawn.
    QCoro::waitFor(c.addFiles({QUrl::fromLocalFile(talk), QUrl::fromLocalFile(clip), QUrl::fromLocalFile(broken),
                               QUrl::fromLocalFile(pipe)}));
    f.provideEngine();
    settle([&] { return c.hasWhisperEngine(); });
    Screenshots::save(window, QStringLiteral("window-queue"));

    c.startTranscription();
    settle([&] { return !c.isProcessing(); });
    // Added after the first run has ended, so it is the last file and the one in progress. Its 600
    // seconds of sound leave time to catch it partway.
    QCoro::waitFor(c.addFiles({QUrl::fromLocalFile(lecture)}));
    c.startTranscription();
    settle([&] { return c.files().last().progress > 0.3; });
    Screenshots::save(window, QStringLiteral("window-processing"));
    // The lecture need not be finished. Waiting for the cancel to take effect keeps its processing
    // out of the pictures that follow.
    c.cancelTranscription();
    settle([&] { return !c.isProcessing(); });

    // The first file added is the spoken recording, so its result has text to show.
    const QUuid first = c.files().first().id();
    c.setSelectedFileId(first);
    Screenshots::save(window, QStringLiteral("window-result"));
    c.toggleTimestamps(first);
    Screenshots::save(window, QStringLiteral("window-result-timestamps"));
    // Toggles the timestamps back off, so the translation is drawn from the plain view.
    c.toggleTimestamps(first);
    // The two calls stand in for a translation job: they mark it begun and store a finished text,
    // so no language model is needed for this picture.
    c.startTranslation(first);
    c.finishTranslation(first, QStringLiteral("Hola mundo"), QStringLiteral("es"));
    Screenshots::save(window, QStringLiteral("window-translation"));

    // Failures: a failed save, and Translate without a language model.
    c.toggleTranslation(first);
    (void)c.saveResult(first, f.dir.filePath(QStringLiteral("missing/folder/team meeting.txt")));
    settle([&] { return window.findChild<QMessageBox*>(QStringLiteral("actionError")) != nullptr; });
    if (auto* alert = window.findChild<QMessageBox*>(QStringLiteral("actionError"))) {
        Screenshots::save(*alert, QStringLiteral("window-error-save"));
        alert->button(QMessageBox::Ok)->click();
    }
    // Lets the closed message go before the next step. That step waits for a message of the same
    // object name, and an old one still present would satisfy it at once.
    QTest::qWait(200);
    // Translate into the language it is in: refused, under a title that fits.
    f.appState.updateSettings([](UserSettings& s) { s.translationTargetLanguage = QStringLiteral("en"); });
    // Goes through the real button and not the coordinator, so the window's own handling of the
    // refusal is what gets drawn.
    QTest::mouseClick(window.resultView()->findChild<QWidget*>(QStringLiteral("resultTranslate")), Qt::LeftButton);
    settle([&] { return window.findChild<QMessageBox*>(QStringLiteral("actionError")) != nullptr; });
    if (auto* alert = window.findChild<QMessageBox*>(QStringLiteral("actionError"))) {
        Screenshots::save(*alert, QStringLiteral("window-error-same-language"));
        // With its title bar, where a window manager draws one: the title must fit there.
        QTest::qWait(300);
        // The frame geometry includes the title bar, which saving the widget itself would leave
        // out. The picture is therefore taken from the screen at that rectangle, after a pause for
        // the window manager to draw it.
        const QRect frame = alert->frameGeometry();
        Screenshots::save(alert->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()),
                          QStringLiteral("window-error-same-language-framed"));
        alert->button(QMessageBox::Ok)->click();
    }
    QTest::qWait(200);
    // Another target: the Spanish translation is not shown again, a new one is asked for.
    f.appState.updateSettings([](UserSettings& s) { s.translationTargetLanguage = QStringLiteral("de"); });
    QTest::mouseClick(window.resultView()->findChild<QWidget*>(QStringLiteral("resultTranslate")), Qt::LeftButton);
    settle([&] { return window.findChild<QMessageBox*>(QStringLiteral("languageModelOffer")) != nullptr; });
    if (auto* offer = window.findChild<QMessageBox*>(QStringLiteral("languageModelOffer"))) {
        Screenshots::save(*offer, QStringLiteral("window-error-translation-model"));
        // Turns the offer down, so no download begins and the next step can wait for an offer of
        // the same name.
        offer->reject();
    }
    QTest::qWait(100);
    // Summarize, its model's download asked for and refused (nothing listens at the hub's address).
    qputenv("PARLANSCRIBE_HUB_URL", "http://127.0.0.1:9");
    // The hub address above has to be set before this click, since the download it leads to is the
    // one meant to fail.
    QTest::mouseClick(window.resultView()->findChild<QWidget*>(QStringLiteral("resultSummarize")), Qt::LeftButton);
    settle([&] { return window.findChild<QMessageBox*>(QStringLiteral("languageModelOffer")) != nullptr; });
    if (auto* offer = window.findChild<QMessageBox*>(QStringLiteral("languageModelOffer"))) {
        offer->findChild<QAbstractButton*>(QStringLiteral("downloadLanguageModel"))->click();
        // The failure arrives some time after the download was asked for and appears as a separate
        // message, so it needs a wait of its own.
        settle([&] { return window.findChild<QMessageBox*>(QStringLiteral("actionError")) != nullptr; });
        if (auto* alert = window.findChild<QMessageBox*>(QStringLiteral("actionError"))) {
            QTest::qWait(300);
            const QRect frame = alert->frameGeometry();
            Screenshots::save(alert->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()),
                              QStringLiteral("window-error-summary-download-framed"));
            alert->button(QMessageBox::Ok)->click();
        }
    }
    QTest::qWait(100);
}

// Eight files in a maximised window: done, failed and waiting rows, then a result below them.
void renderEightFiles()
{
    // Uses the window's default file choosers, as nothing here opens one.
    WindowFixture f;
    FileTranscriptionView window(*f.coordinator, f.appState, *f.speech.service);
    f.appState.updateSettings([](UserSettings& s) { s.hasCompletedOnboarding = true; });
    window.show();
    window.resize(1600, 951);
    QList<QUrl> done;
    // Short tones of 2 seconds keep the run brief, and the mixed extensions vary the rows.
    for (const char* name : {"standup monday.wav", "standup tuesday.wav", "client call.mp3", "podcast episode 12.flac"})
        done << QUrl::fromLocalFile(f.toneFile(QLatin1String(name), 2));
    QCoro::waitFor(f.coordinator->addFiles(done));
    f.provideEngine();
    settle([&] { return f.coordinator->hasWhisperEngine(); });
    // The first four must finish before the others are added. Transcription is not started again
    // afterwards, so the lecture and the interview stay waiting.
    f.coordinator->startTranscription();
    settle([&] { return !f.coordinator->isProcessing(); });
    QCoro::waitFor(f.coordinator->addFiles(
        {QUrl::fromLocalFile(f.toneFile(QStringLiteral("lecture, recorded in the main hall.flac"), 600)),
         QUrl::fromLocalFile(f.toneFile(QStringLiteral("interview-part-2.m4a"), 30)),
         QUrl::fromLocalFile(f.textFile(QStringLiteral("broken.mkv"), "not a video")),
         QUrl::fromLocalFile(f.textFile(QStringLiteral("voice memo.ogg"), "not an ogg file"))}));
    Screenshots::save(window, QStringLiteral("window-eight-files"));
    // Selecting a finished file opens its result below the list, which leaves the eight rows less
    // room than in the picture before.
    f.coordinator->setSelectedFileId(f.coordinator->files().first().id());
    Screenshots::save(window, QStringLiteral("window-eight-files-result"));
}

// Select Files with Qt's own file dialog: the dialog with a file typed in, then the window with it queued.
void renderAddedWithDialog()
{
    // Keeps the default choosers, unlike renderWindow, because the dialog itself is the subject
    // here.
    WindowFixture f;
    const QString talk = f.speechFile(QStringLiteral("interview.wav"), QStringLiteral("Thank you for coming today."));
    FileTranscriptionView window(*f.coordinator, f.appState, *f.speech.service);
    f.appState.updateSettings([](UserSettings& s) { s.hasCompletedOnboarding = true; });
    window.show();
    window.resize(600, 500);
    QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("selectFilesButton")), Qt::LeftButton);
    // The dialog is found as a child of the window, so this relies on Qt's own widget dialog; a
    // native one would have no such widgets to fill in or save. If none appears in time, the rest
    // is skipped.
    settle([&] { return window.findChild<QFileDialog*>() != nullptr; });
    auto* dialog = window.findChild<QFileDialog*>();
    if (!dialog) return;
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(talk);
    Screenshots::save(*dialog, QStringLiteral("window-select-files-dialog"));
    // QFileDialog declares accept as protected, while it is public in QDialog. The cast gets past
    // that, and because the function is virtual the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();  // what Open does
    // Accepting the dialog returns before the file is in the queue, so the picture waits for it to
    // be listed.
    settle([&] { return f.coordinator->files().size() == 1; });
    Screenshots::save(window, QStringLiteral("window-added-by-dialog"));
}

}  // namespace

// Screenshots::run receives the drawing as a callback. The symbol fallback is set first, before a
// view that may need its icons is built. The speech service made here serves the separate views,
// while the window functions use the one in their own fixture and share no state with each other.
int main(int argc, char** argv)
{
    return Screenshots::run(argc, argv, [] {
        useSymbolThemeFallback();
        RecordingSpeech speech;
        renderAll(speech);
        renderWindow();
        renderEightFiles();
        renderAddedWithDialog();
    });
}
