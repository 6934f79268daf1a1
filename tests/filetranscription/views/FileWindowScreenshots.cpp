// Renders the file-transcription views in each state, light and dark, to PNG files for review:
//   parlanscribe-filewindow-screenshots OUTPUT_DIR [LANGUAGE]
// Runs against a throw-away data folder; the system voice is a recording synthesiser.
#include "RecordingSpeech.h"
#include "filetranscription/views/AddFilesTile.h"
#include "filetranscription/views/FileDropZone.h"
#include "filetranscription/views/FileListView.h"
#include "filetranscription/views/TranscriptionResultView.h"
#include "platform/l10n/L10n.h"
#include "support/DarkPalette.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Both globals are set by main before the pass that needs them, and save reads them. The suffix is
// empty in the light pass and "-dark" in the second, which gives "filewindow-list.png" and then
// "filewindow-list-dark.png". With one suffix for both, the second pass would overwrite the first.
QString g_output;
QString g_suffix;

// A picture that cannot be written is reported on stderr and the run goes on, so the exit code
// does not tell whether every file was written.
void save(QWidget& widget, const QString& name)
{
    // The wait runs the event loop, so that a show, resize or state change made just before has
    // been laid out when the widget is grabbed.
    QTest::qWait(120);
    const QString path = QDir(g_output).filePath(name + g_suffix + QStringLiteral(".png"));
    if (!widget.grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

// The path is made up and the status is set by hand, so a view can be shown in any state without a
// transcription running. The duration is in seconds, as are the segment times in sampleResult.
TranscriptionFile makeFile(const QString& name, double duration, TranscriptionFileStatus status)
{
    TranscriptionFile file(QUrl::fromLocalFile(QStringLiteral("/home/user/Recordings/") + name), duration);
    file.status = status;
    return file;
}

FileTranscriptionResult sampleResult()
{
    FileTranscriptionResult result;
    result.segments = QList<TranscriptionSegment>{
        {QStringLiteral("Good morning, everyone, and thank you for joining the quarterly review."), 0, 4.6},
        {QStringLiteral("We start with the sales figures, then the plans for the new office."), 4.6, 9.8},
        {QStringLiteral("Anna will present the budget after the break."), 9.8, 13.2}};
    // The separator is empty while the text is still empty, so the joined text has no leading
    // space and exactly one space between segments.
    for (const TranscriptionSegment& segment : *result.segments) result.text += (result.text.isEmpty() ? QString() : QStringLiteral(" ")) + segment.text;
    // Counts 11 + 13 + 8 = 32 words. Without the space between segments, "review." and "We" would
    // count as one word.
    result.wordCount = result.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    result.characterCount = result.text.size();
    result.language = QStringLiteral("en");
    return result;
}

// Each block destroys its widgets before the next begins. Calling this again builds them anew,
// under whatever palette main has set by then.
void renderAll(RecordingSpeech& speech)
{
    {
        FileDropZone zone;
        zone.resize(600, 420);
        zone.show();
        save(zone, QStringLiteral("filewindow-dropzone"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/talk.mp3"))});
        // The event keeps only a pointer to the mime data, so the data must outlive it. No leave
        // or drop event follows, which keeps the zone in its drag state for the second picture.
        QDragEnterEvent enter(zone.rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&zone, &enter);
        save(zone, QStringLiteral("filewindow-dropzone-targeted"));
    }
    {
        QWidget strip;
        // The layout, tile and list are children of the strip, which deletes them when the block
        // ends.
        auto* row = new QHBoxLayout(&strip);
        row->setSpacing(12);
        auto* tile = new AddFilesTile(&strip);
        row->addWidget(tile);
        auto* list = new FileListView(&strip);
        row->addWidget(list, 1);
        strip.resize(640, 300);
        strip.show();

        TranscriptionFile pending = makeFile(QStringLiteral("interview-part-2.m4a"), 1845, TranscriptionFileStatus::Pending);
        TranscriptionFile processing = makeFile(QStringLiteral("lecture.mp4"), 3725, TranscriptionFileStatus::Processing);
        processing.progress = 0.426;
        processing.language = TranscriptionLanguage::English;
        TranscriptionFile done = makeFile(QStringLiteral("quarterly review, recorded in the big meeting room.wav"), 13, TranscriptionFileStatus::Completed);
        done.result = sampleResult();
        TranscriptionFile failed = makeFile(QStringLiteral("broken.mkv"), 0, TranscriptionFileStatus::Failed);
        failed.error = QStringLiteral("The file has no sound track.");
        // The id comes from a record in the same list, so it is sure to match one of the rows.
        list->setFiles({pending, processing, done, failed}, done.id());
        save(strip, QStringLiteral("filewindow-list"));
        // The same widget is emptied rather than a new one built, so the picture also shows that
        // the four earlier rows are gone.
        list->setFiles({}, std::nullopt);
        save(strip, QStringLiteral("filewindow-list-empty"));
    }
    {
        TranscriptionFile file = makeFile(QStringLiteral("quarterly-review.wav"), 13, TranscriptionFileStatus::Completed);
        file.result = sampleResult();
        TranscriptionResultView pane(file, *speech.service);
        pane.setTargetLanguageCode(QStringLiteral("es"));
        pane.show();
        QTest::qWait(50);  // the bar's hidden buttons leave its first size hint
        pane.resize(600, 300);
        save(pane, QStringLiteral("filewindow-result"));

        // From here one record is changed step by step and handed over again with setFile. Fields
        // carry over to later pictures, so moving a step changes what the following ones show.
        file.showTimestamps = true;
        pane.setFile(file);
        save(pane, QStringLiteral("filewindow-result-timestamps"));

        file.translatedText = QStringLiteral("Buenos días a todos y gracias por asistir a la revisión trimestral. Empezamos con las cifras de ventas.");
        file.translationLanguage = QStringLiteral("es");
        file.showTranslation = true;
        file.showTimestamps = false;
        pane.setFile(file);
        save(pane, QStringLiteral("filewindow-result-translation"));

        // Only the display flag is cleared; the translated text stays in the record. The three
        // working flags are then set together, so one picture covers them all.
        file.showTranslation = false;
        file.isTranslating = true;
        file.isSummarizing = file.isServerStarting = true;
        pane.setFile(file);
        save(pane, QStringLiteral("filewindow-result-working"));

        // All three flags must be cleared again, or the summary and the later pictures would still
        // show work in progress.
        file.isTranslating = file.isSummarizing = file.isServerStarting = false;
        file.summary = QStringLiteral("A quarterly review: sales figures, the new office, and the budget after the break.");
        file.showSummary = true;
        pane.setFile(file);
        save(pane, QStringLiteral("filewindow-result-summary"));

        file.showSummary = false;
        pane.setFile(file);
        UserSettings settings;
        speech.service->speak(file.result->text, QStringLiteral("en"), settings);
        QTest::qWait(50);
        // The progress report is raised by hand on the first queued utterance. The check keeps an
        // empty queue from being indexed; in that case the picture is taken without a report.
        if (!speech.synth->queued.isEmpty()) speech.synth->willSpeak(speech.synth->queued[0].id, 33, 7);
        QTest::qWait(50);
        pane.setSpeechState({.isPlaying = true});
        save(pane, QStringLiteral("filewindow-result-speaking"));
        speech.service->systemEngine().stop();
        // Fields not named in the braces take their defaults, so each call describes the whole
        // speech state and nothing remains of the one before.
        pane.setSpeechState({.isGenerating = true, .generationStatusText = QStringLiteral("Generating speech… 2/5"), .isExportingAudio = false});
        save(pane, QStringLiteral("filewindow-result-generating"));
        pane.setSpeechState({.isExportingAudio = true});
        save(pane, QStringLiteral("filewindow-result-exporting"));
        pane.setSpeechState({.exportSuccess = true});
        save(pane, QStringLiteral("filewindow-result-exported"));

        // Comes last because the earlier pictures need the result. The summary and translation are
        // still in the record, but their display flags are off.
        file.result.reset();
        pane.setSpeechState({});
        pane.setFile(file);
        save(pane, QStringLiteral("filewindow-result-placeholder"));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before the application object and the speech service exist, so that no data or cache
    // path is looked up in the user's real folders.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    QApplication app(argc, argv);
    // Checked after QApplication is built, because it removes the options it knows, such as
    // "-platform offscreen", from argc and argv. Only the program's own arguments are counted.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [LANGUAGE]\n", argv[0]);
        return 2;
    }
    g_output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_output);
    // Installed before any view is built, so that texts set in constructors are already in the
    // chosen language.
    L10n::install(argc > 2 ? QLocale(QString::fromLocal8Bit(argv[2])) : QLocale(QLocale::English));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    RecordingSpeech speech;
    const QPalette light = QApplication::palette();
    renderAll(speech);
    // Palette and suffix must change together between the passes, or the dark pictures would be
    // saved under the light names.
    QApplication::setPalette(darkPalette());
    g_suffix = QStringLiteral("-dark");
    renderAll(speech);
    QApplication::setPalette(light);
    return 0;
}
