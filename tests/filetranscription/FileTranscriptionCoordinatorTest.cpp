// The file queue and its runs on real media files (made with sox and ffmpeg), the real media
// reader and real whisper.cpp on a scripted model: adding, a run with merged windows and
// timestamps, one run at a time, stop and restart without duplicate history records, clearing
// during a run, retrying.
#include "CoordinatorRig.h"

#include "base/L10n.h"
#include "dictation/FinalRetranscriber.h"
#include "filetranscription/media/FileAudioError.h"

#include <QCoroTask>
#include <QScopeGuard>
#include <QTest>

// Runs `action` once, inside the run, when a file's progress first reaches `progress`: after the
// first of several windows, say. Timing-free, so a fast machine can't finish the run first.
void onceAtProgress(CoordinatorRig& rig, double progress, std::function<void()> action)
{
    auto done = std::make_shared<bool>(false);
    QObject::connect(rig.coordinator.get(), &FileTranscriptionCoordinator::fileChanged, rig.coordinator.get(),
                     [&rig, progress, action, done](const QUuid& id) {
                         const TranscriptionFile* file = rig.coordinator->file(id);
                         if (*done || !file || file->progress < progress) return;
                         *done = true;
                         action();
                     });
}

class FileTranscriptionCoordinatorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void addingSkipsUnsupportedAndQueuedFiles()
    {
        CoordinatorRig rig;
        const QString wav = rig.tone(QStringLiteral("a.wav"), 2.0);
        QVERIFY(!wav.isEmpty());
        const QString mp3 = rig.make(QStringLiteral("Talk.MP3"), QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                                      QStringLiteral("-f"), QStringLiteral("mp3"), QStringLiteral("{out}")});
        QVERIFY(!mp3.isEmpty());
        const QString aiff = rig.home.filePath(QStringLiteral("b.aiff"));
        QFile(aiff).open(QIODevice::WriteOnly);
        const QString broken = rig.home.filePath(QStringLiteral("gone.flac"));  // deleted since it was chosen
        rig.coordinator->setSelectedLanguage(TranscriptionLanguage::Russian);

        rig.add({mp3, aiff, mp3, broken});
        QCOMPARE(rig.coordinator->files().size(), 2);
        QCOMPARE(rig.at(0).filename(), QStringLiteral("Talk.MP3"));
        QCOMPARE(rig.at(0).status, TranscriptionFileStatus::Pending);
        QVERIFY(rig.at(0).duration() > 1.5 && rig.at(0).duration() < 2.5);
        QVERIFY(rig.at(0).language == TranscriptionLanguage::Auto);
        // Unreadable: listed as failed with the reader's message, so the user sees why.
        QCOMPARE(rig.at(1).status, TranscriptionFileStatus::Failed);
        QCOMPARE(rig.at(1).duration(), 0.0);
        QVERIFY(rig.at(1).error && !rig.at(1).error->isEmpty());
        QVERIFY(rig.coordinator->hasPendingFiles());
        QCOMPARE(rig.coordinator->formattedRemainingTime(), QStringLiteral("0:00"));
    }

    // Under a Russian desktop the rows show the reader's messages in Russian and the log keeps
    // them in English: a file unreadable when added, and one gone by the time its run reads it.
    void logsStayEnglishUnderARussianDesktop()
    {
        static QStringList lines;
        lines.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (qstrcmp(context.category, "com.parlanscribe.FileTranscriptionCoordinator") == 0) lines << message;
            previous(type, context, message);
        });
        L10n::install(QLocale(QLocale::Russian));
        const auto restore = qScopeGuard([] {
            L10n::install(QLocale(QLocale::English));
            qInstallMessageHandler(previous);
        });

        CoordinatorRig rig;
        const QString vanishing = rig.tone(QStringLiteral("vanishing.wav"), 2.0);
        QVERIFY(!vanishing.isEmpty());
        rig.add({rig.home.filePath(QStringLiteral("gone.flac")), vanishing});
        QVERIFY(QFile::remove(vanishing));
        QVERIFY(rig.runToEnd());

        FileAudioError notFound;
        notFound.kind = FileAudioError::Kind::FileNotFound;
        const QString english = L10n::logText(notFound);
        const QString russian = notFound.errorDescription();
        QVERIFY(english != russian);
        for (qsizetype i = 0; i < 2; ++i) {
            QCOMPARE(rig.at(i).status, TranscriptionFileStatus::Failed);
            QCOMPARE(rig.at(i).error, std::optional<QString>(russian));
        }
        QVERIFY2(lines.contains(QStringLiteral("Failed to read file gone.flac: ") + english), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains(QStringLiteral("Failed: vanishing.wav - ") + english), qPrintable(lines.join('\n')));
    }

    // 70 s: three windows whose segments land on the file's time line. Each says its words at
    // its start, away from the second it shares with the window before, so none is dropped: the
    // text is the segments read in order, cleaned up as dictation is. The result, the history
    // record and the progress follow.
    void runRecognisesInMergedWindows()
    {
        CoordinatorRig rig;
        const QString path = rig.tone(QStringLiteral("long.wav"), 70.0);
        QVERIFY(!path.isEmpty());
        rig.add({path});
        const QUuid id = rig.at(0).id();
        rig.coordinator->setLanguage(TranscriptionLanguage::English, id);
        QList<double> progress;
        connect(rig.coordinator.get(), &FileTranscriptionCoordinator::fileChanged, this, [&](const QUuid& changed) {
            if (const TranscriptionFile* f = rig.coordinator->file(changed)) progress.append(f->progress);
        });

        QVERIFY(rig.runToEnd());
        const TranscriptionFile& file = rig.at(0);
        QCOMPARE(file.status, TranscriptionFileStatus::Completed);
        QVERIFY(file.result);
        QCOMPARE(file.result->text, QStringLiteral("Hello world hello world hello world"));
        QCOMPARE(file.result->wordCount, 6);
        QCOMPARE(file.result->characterCount, 35);
        QCOMPARE(file.result->language, std::optional<QString>(QStringLiteral("en")));
        // Each window's words on the file's time line (whisper.cpp's 20 ms grid aside).
        const QList<TranscriptionSegment> expected{{"Hello", 0, 1}, {"world", 1, 2}, {"hello", 29, 30},
                                                   {"world", 30, 31}, {"hello", 58, 59}, {"world", 59, 60}};
        QVERIFY(file.result->segments);
        QCOMPARE(file.result->segments->size(), expected.size());
        QStringList texts;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const TranscriptionSegment& segment = file.result->segments->at(i);
            QCOMPARE(segment.text, expected[i].text);
            QVERIFY(qAbs(segment.startTime - expected[i].startTime) <= 0.05);
            QVERIFY(qAbs(segment.endTime - expected[i].endTime) <= 0.05);
            texts.append(segment.text);
        }
        QCOMPARE(file.result->text, texts.join(' '));
        QCOMPARE(file.progress, 1.0);
        // Progress is the share of the time spent: reading a WAV file is a sliver of it, so the bar
        // stays low until the first of the three windows is done and then follows the windows.
        const auto within = [&](double from, double to) {
            return std::count_if(progress.begin(), progress.end(), [&](double p) { return p >= from && p < to; });
        };
        QStringList shown;
        for (double p : progress) shown << QString::number(p);
        QVERIFY2(within(0.1, 1.0 / 3) == 0 && within(1.0 / 3, 2.0 / 3) > 0 && within(2.0 / 3, 1.0) > 0,
                 qPrintable(shown.join(' ')));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QVERIFY(!rig.coordinator->isProcessing());
        QVERIFY(!rig.coordinator->currentFileId());
        QCOMPARE(rig.history.records().size(), 1);
        QCOMPARE(rig.history.records().first().language, std::optional<QString>(QStringLiteral("en")));
    }

    // The dictionary's replacements apply to every recognised result: a file's text and timed
    // lines change the same words a dictation does, and the history keeps the replaced text.
    void dictionaryReplacesTheSameWordsAsInADictation()
    {
        CoordinatorRig rig;
        DictionaryEntry entry;
        entry.from = QStringLiteral("WORLD");
        entry.to = QStringLiteral("there");
        rig.appState.updateSettings([&](UserSettings& settings) { settings.dictionary.replacements = {entry}; });
        rig.add({rig.tone(QStringLiteral("a.wav"), 2.0)});
        QVERIFY(rig.runToEnd());
        const TranscriptionFile& file = rig.at(0);
        QVERIFY(file.result && file.result->segments);
        QStringList lines;
        for (const TranscriptionSegment& segment : *file.result->segments) lines.append(segment.text);
        QCOMPARE(lines, (QStringList{"Hello", "there"}));

        FinalRetranscriber dictation;
        const auto dictated =
            QCoro::waitFor(dictation.retranscribe(speech(2.0), std::nullopt, rig.appState.settings().dictionary, rig.engine, {}));
        QVERIFY(dictated);
        QCOMPARE(file.result->text, *dictated);
        QCOMPARE(file.result->text, QStringLiteral("Hello there"));
        QCOMPARE(rig.history.records().first().text, file.result->text);
    }

    // An MP3 whose Info header counts 50 frames (3.6 s) of a 40 s file: listed with the header's
    // length, read to its end, and shown with the length read once its samples are in.
    void shownLengthIsTheLengthRead()
    {
        CoordinatorRig rig;
        const QString path = rig.make(QStringLiteral("understated.mp3"), QStringLiteral("ffmpeg"),
                                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                       QStringLiteral("-i"), QStringLiteral("sine=f=440:r=8000:d=40"), QStringLiteral("-c:a"),
                                       QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("8k"), QStringLiteral("{out}")});
        QVERIFY(!path.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype info = bytes.indexOf("Info");
        QVERIFY(info >= 0);
        for (int i = 0; i < 4; ++i) bytes[info + 8 + i] = char(i == 3 ? 50 : 0);
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        file.close();

        rig.add({path});
        QVERIFY(rig.at(0).duration() < 5);
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.at(0).status, TranscriptionFileStatus::Completed);
        QVERIFY2(rig.at(0).duration() > 39.5 && rig.at(0).duration() < 40.5, qPrintable(QString::number(rig.at(0).duration())));
    }

    // Marked processing at the start itself: a second start before the run's first step adds
    // no second run over the same queue (one history record per file).
    void oneRunAtATime()
    {
        CoordinatorRig rig;
        rig.add({rig.tone(QStringLiteral("a.wav"), 3.0)});
        QSignalSpy finished(rig.coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        rig.coordinator->startTranscription();
        QVERIFY(rig.coordinator->isProcessing());
        rig.coordinator->startTranscription();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(rig.at(0).status, TranscriptionFileStatus::Completed);
        QCOMPARE(rig.history.records().size(), 1);
    }

    // Stop puts the file back to pending with no message, whatever the aborted recognition
    // reports as it unwinds; starting again at once gives exactly one result and one record.
    void stopThenRestartLeavesNoTrace()
    {
        CoordinatorRig rig;
        rig.add({rig.tone(QStringLiteral("long.wav"), 70.0)});
        const QUuid id = rig.at(0).id();
        QSignalSpy finished(rig.coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        bool stoppedAsAsked = false;
        onceAtProgress(rig, 0.3, [&] {  // after the first window
            rig.coordinator->cancelTranscription();
            stoppedAsAsked = !rig.coordinator->isProcessing() && !rig.coordinator->currentFileId()
                             && rig.at(0).status == TranscriptionFileStatus::Pending && rig.at(0).progress == 0.0;
            rig.coordinator->startTranscription();  // before the stopped run has unwound
        });
        rig.coordinator->startTranscription();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 120000);
        QVERIFY(stoppedAsAsked);
        QCOMPARE(rig.coordinator->file(id)->status, TranscriptionFileStatus::Completed);
        QVERIFY(!rig.coordinator->file(id)->error);
        QCOMPARE(rig.history.records().size(), 1);
        QVERIFY(!rig.coordinator->isProcessing());
    }

    void stoppedRunUnwindsToPending()
    {
        CoordinatorRig rig;
        rig.add({rig.tone(QStringLiteral("long.wav"), 70.0)});
        QSignalSpy finished(rig.coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        onceAtProgress(rig, 0.3, [&] { rig.coordinator->cancelTranscription(); });
        rig.coordinator->startTranscription();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(rig.at(0).status, TranscriptionFileStatus::Pending);
        QVERIFY(!rig.at(0).error);
        QVERIFY(rig.history.records().isEmpty());
    }

    void clearingDuringARunChangesNothingLater()
    {
        CoordinatorRig rig;
        rig.add({rig.tone(QStringLiteral("long.wav"), 70.0), rig.tone(QStringLiteral("b.wav"), 2.0)});
        rig.coordinator->setSelectedFileId(rig.at(0).id());
        QSignalSpy finished(rig.coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        onceAtProgress(rig, 0.3, [&] { rig.coordinator->clearAll(); });
        rig.coordinator->startTranscription();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QVERIFY(!rig.coordinator->selectedFileId());
        QVERIFY(rig.coordinator->files().isEmpty());
        QVERIFY(rig.history.records().isEmpty());
    }

    // Removing an earlier file while a later one is processed: the later still gets its result.
    void removingAnotherFileDuringARun()
    {
        CoordinatorRig rig;
        rig.add({rig.tone(QStringLiteral("a.wav"), 2.0), rig.tone(QStringLiteral("b.wav"), 40.0)});
        const QUuid first = rig.at(0).id();
        const QUuid second = rig.at(1).id();
        QSignalSpy finished(rig.coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        connect(rig.coordinator.get(), &FileTranscriptionCoordinator::currentFileIdChanged, this, [&] {
            if (rig.coordinator->currentFileId() == std::optional(second)) rig.coordinator->removeFile(first);
        });
        rig.coordinator->startTranscription();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(rig.coordinator->files().size(), 1);
        QCOMPARE(rig.coordinator->file(second)->status, TranscriptionFileStatus::Completed);
        QCOMPARE(rig.history.records().size(), 2);
    }

    void withoutAnEngineNothingStarts()
    {
        CoordinatorRig rig(false);
        rig.add({rig.tone(QStringLiteral("a.wav"), 1.0)});
        QVERIFY(!rig.coordinator->hasWhisperEngine());
        rig.coordinator->startTranscription();
        QVERIFY(!rig.coordinator->isProcessing());
        QCOMPARE(rig.at(0).status, TranscriptionFileStatus::Pending);
    }

    void retryClearsTheResultButKeepsTheSummary()
    {
        CoordinatorRig rig;
        rig.add({rig.tone(QStringLiteral("a.wav"), 2.0)});
        QVERIFY(rig.runToEnd());
        const QUuid id = rig.at(0).id();
        rig.coordinator->finishSummary(id, QStringLiteral("short"));
        QSignalSpy finished(rig.coordinator.get(), &FileTranscriptionCoordinator::runFinished);
        rig.coordinator->retryFile(id);
        QVERIFY(rig.coordinator->isProcessing());
        QCOMPARE(rig.at(0).summary, std::optional<QString>(QStringLiteral("short")));
        QVERIFY(rig.at(0).showSummary);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(rig.at(0).status, TranscriptionFileStatus::Completed);
        QCOMPARE(rig.history.records().size(), 2);
    }
};

QTEST_GUILESS_MAIN(FileTranscriptionCoordinatorTest)
#include "FileTranscriptionCoordinatorTest.moc"
