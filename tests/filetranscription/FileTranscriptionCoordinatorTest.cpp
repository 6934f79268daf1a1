// The file queue and its runs on real media files (made with sox and ffmpeg), the real media
// reader and real whisper.cpp on a scripted model: adding, a run with merged windows and
// timestamps, one run at a time, stop and restart without duplicate history records, clearing
// during a run, retrying.
#include "CoordinatorRig.h"

#include "base/L10n.h"
#include "dictation/FinalRetranscriber.h"
#include "filetranscription/media/FileAudioError.h"
#include "filetranscription/media/FileAudioReader.h"
#include "StallingFileSystem.h"
#include "support/StallingShare.h"
#include "support/TestFiles.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

Q_DECLARE_METATYPE(StallingFileSystem::Behaviour)
Q_DECLARE_METATYPE(FileAudioError::Kind)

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

std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A share of `count` files whose open never answers, mounted in the rig's home.
std::unique_ptr<StallingFileSystem> deadShare(CoordinatorRig& rig, const QString& name, int count)
{
    const std::filesystem::path mountPoint = FileAudioReader::localPath(rig.home.filePath(name));
    std::filesystem::create_directories(mountPoint);
    std::vector<StallingFileSystem::File> files;
    for (int i = 0; i < count; ++i) files.push_back({"dead-" + std::to_string(i) + ".wav", StallingFileSystem::Behaviour::OpenNeverAnswers, "/dev/null"});
    return std::make_unique<StallingFileSystem>(mountPoint, files);
}

QUrl deadUrl(const StallingFileSystem& share, int i)
{
    return QUrl::fromLocalFile(QString::fromStdString((share.path() / ("dead-" + std::to_string(i) + ".wav")).string()));
}

// A reader that gives up on a dead share's file after a second.
MediaLimits deadShareLimits()
{
    MediaLimits limits;
    limits.durationDeadline = std::chrono::seconds(1);
    limits.stallDeadline = std::chrono::seconds(1);
    limits.stopWait = std::chrono::milliseconds(200);
    return limits;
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
        // Waiting before any pace has been measured: no figure, not a guess.
        QCOMPARE(rig.coordinator->estimatedRemainingTime(), 0.0);
        QVERIFY(!rig.coordinator->waitingPace());
        QList<double> progress;
        QList<double> remaining;
        connect(rig.coordinator.get(), &FileTranscriptionCoordinator::fileChanged, this, [&](const QUuid& changed) {
            if (const TranscriptionFile* f = rig.coordinator->file(changed)) {
                progress.append(f->progress);
                remaining.append(rig.coordinator->estimatedRemainingTime());
            }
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
        // A busy machine stretches the read beside the fixed first estimate of recognition (0.11
        // seen at load 37 on 8 cores): a quarter leaves it room.
        const auto within = [&](double from, double to) {
            return std::count_if(progress.begin(), progress.end(), [&](double p) { return p >= from && p < to; });
        };
        QStringList shown;
        for (double p : progress) shown << QString::number(p);
        QVERIFY2(within(0.25, 1.0 / 3) == 0 && within(1.0 / 3, 2.0 / 3) > 0 && within(2.0 / 3, 1.0) > 0,
                 qPrintable(shown.join(' ')));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // The time left is measured, not guessed: none before the first window has been timed,
        // some while windows remain, none at the end.
        for (qsizetype i = 0; i < progress.size(); ++i) {
            const QString at = QStringLiteral("%1 left at %2").arg(remaining[i]).arg(progress[i]);
            if (progress[i] < 1.0 / 3 || progress[i] >= 1.0) QVERIFY2(remaining[i] == 0, qPrintable(at));
            else QVERIFY2(remaining[i] > 0, qPrintable(at));
        }
        QVERIFY(!rig.coordinator->isProcessing());
        QVERIFY(!rig.coordinator->currentFileId());
        QCOMPARE(rig.history.records().size(), 1);
        QCOMPARE(rig.history.records().first().language, std::optional<QString>(QStringLiteral("en")));
        // A file added afterwards waits at the pace this one kept.
        rig.add({rig.tone(QStringLiteral("next.wav"), 35.0)});
        const std::optional<double> pace = rig.coordinator->waitingPace();
        QVERIFY(pace && *pace > 0);
        QCOMPARE(rig.coordinator->estimatedRemainingTime(), *pace * rig.at(1).duration());
    }

    // The data folder on a share that stops answering: a file's run ends and its result is
    // listed, and the GUI thread goes on answering (a timer on it keeps ticking), while the
    // history record waits for the share; it is written once the share answers again.
    void fileResultWhileTheDataFolderStallsLeavesTheGuiAnswering()
    {
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        CoordinatorRig rig;
        const QString path = rig.tone(QStringLiteral("short.wav"), 2.0);
        QVERIFY(!path.isEmpty());
        rig.add({path});
        const QString backing = rig.home.filePath(QStringLiteral("backing"));
        const QString mountPoint = rig.home.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(backing) && QDir().mkpath(mountPoint));
        StallingShare share(mountPoint, backing);
        QVERIFY(share.mounted());
        qputenv("XDG_DATA_HOME", QFile::encodeName(mountPoint));  // TempHome puts the old one back
        QVERIFY(share.stall());

        int ticks = 0;
        QTimer ticking;
        connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
        ticking.start(10);
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.at(0).status, TranscriptionFileStatus::Completed);
        QCOMPARE(rig.history.records().size(), 1);
        const int afterRun = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= afterRun + 20, 10000);
        const QString file = backing + QStringLiteral("/Parlanscribe/history.json");
        QVERIFY(!QFile::exists(file));  // the share has not answered: the run did not wait for it
        QVERIFY(!rig.history.savesSettled());

        QVERIFY(share.answer());
        QTRY_VERIFY_WITH_TIMEOUT(rig.history.savesSettled(), 10000);
        const QJsonArray saved = QJsonDocument::fromJson(TestFiles::read(file)).array();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toObject().value(QStringLiteral("fileName")).toString(), QStringLiteral("short.wav"));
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

    // A 40 s file whose header counts 3.6 s (an MP3's Info header 50 frames, a FLAC's STREAMINFO
    // 28,800 samples): listed with the header's length, read to its end, and shown with the length
    // read once its samples are in.
    void shownLengthIsTheLengthRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<QByteArray>("tag");  // the length's big-endian 32 bits lie `offset` bytes after it
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("claimed");
        QTest::newRow("mp3") << QStringLiteral("understated.mp3")
                             << QStringList{QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("8k")} << QByteArray("Info")
                             << 8 << 50;
        QTest::newRow("flac") << QStringLiteral("understated.flac") << QStringList{QStringLiteral("flac")} << QByteArray("fLaC") << 22
                              << 28800;
    }

    void shownLengthIsTheLengthRead()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        QFETCH(QByteArray, tag);
        QFETCH(int, offset);
        QFETCH(int, claimed);
        CoordinatorRig rig;
        const QString path = rig.make(name, QStringLiteral("ffmpeg"),
                                      QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                  QStringLiteral("-i"), QStringLiteral("sine=f=440:r=8000:d=40"), QStringLiteral("-c:a")}
                                          + codec + QStringList{QStringLiteral("{out}")});
        QVERIFY(!path.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype info = bytes.indexOf(tag);
        QVERIFY(info >= 0);
        for (int i = 0; i < 4; ++i) bytes[info + offset + i] = char((claimed >> (24 - 8 * i)) & 0xFF);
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

    // Fifty files on a share that never answers an open, added with a local one: the first is left
    // stuck at its deadline, the other forty-nine are queued failed at once, each row saying that
    // the folder does not answer, and the local one is queued and transcribed; one thread is left.
    void deadShareHoldsNeitherTheQueueNorThreads()
    {
        if (!StallingFileSystem::available()) QSKIP("FUSE cannot be mounted here (needs root and /dev/fuse)");
        const MediaLimits limits = deadShareLimits();
        CoordinatorRig rig(true, {}, limits);
        const QString local = rig.tone(QStringLiteral("local.wav"), 2.0);
        QVERIFY(!local.isEmpty());
        auto share = deadShare(rig, QStringLiteral("share"), 50);
        QVERIFY(share->mounted());
        QList<QUrl> urls;
        for (int i = 0; i < 50; ++i) urls.append(deadUrl(*share, i));
        urls.append(QUrl::fromLocalFile(local));

        const std::size_t threadsBefore = threadCount();
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(rig.coordinator->addFiles(urls));
        std::printf("[figure] 50 dead files and a local one queued in %.2f s, %zu threads left beyond the test's own\n",
                    clock.nsecsElapsed() / 1e9, threadCount() - threadsBefore);
        QCOMPARE(rig.coordinator->files().size(), 51);
        QMap<QString, int> errors;
        for (qsizetype i = 0; i < 50; ++i) {
            QCOMPARE(rig.at(i).status, TranscriptionFileStatus::Failed);
            ++errors[rig.at(i).error.value_or(QString())];
        }
        const QString folder = QString::fromStdString(share->path().string());
        QCOMPARE(errors.value(FileAudioError{FileAudioError::Kind::TimedOut, folder, {}, {}}.errorDescription()), 1);
        QCOMPARE(errors.value(FileAudioError{FileAudioError::Kind::FolderNotAnswering, folder, {}, {}}.errorDescription()), 49);
        QCOMPARE(rig.at(50).status, TranscriptionFileStatus::Pending);
        QVERIFY(threadCount() <= threadsBefore + 2);

        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.at(50).status, TranscriptionFileStatus::Completed);
    }

    // Dead shares, added one after another or dropped together with a local file: the first ones
    // are each left stuck at their deadline, the ones past the cap of stuck reads are refused at
    // once, and every row names its share; the local file, whose folder answers, is queued and
    // transcribed all the same, and the threads left stay bounded.
    void deadSharesNeverRefuseAFolderThatAnswers_data()
    {
        QTest::addColumn<bool>("together");
        QTest::newRow("added one after another") << false;
        QTest::newRow("dropped together with the local file") << true;
    }

    void deadSharesNeverRefuseAFolderThatAnswers()
    {
        if (!StallingFileSystem::available()) QSKIP("FUSE cannot be mounted here (needs root and /dev/fuse)");
        QFETCH(bool, together);
        constexpr int kShares = 6;
        const MediaLimits limits = deadShareLimits();
        CoordinatorRig rig(true, {}, limits);
        const QString local = rig.tone(QStringLiteral("small.wav"), 2.0);
        QVERIFY(!local.isEmpty());
        std::vector<std::unique_ptr<StallingFileSystem>> shares;
        for (int i = 0; i < kShares; ++i) {
            shares.push_back(deadShare(rig, QStringLiteral("share-%1").arg(i), 1));
            QVERIFY(shares.back()->mounted());
        }

        const std::size_t threadsBefore = threadCount();
        QList<QUrl> urls;
        for (const auto& share : shares) urls.append(deadUrl(*share, 0));
        if (together) {
            QCoro::waitFor(rig.coordinator->addFiles(urls + QList<QUrl>{QUrl::fromLocalFile(local)}));
        } else {
            for (const QUrl& url : urls) QCoro::waitFor(rig.coordinator->addFiles({url}));
        }
        QElapsedTimer clock;
        clock.start();
        if (!together) QCoro::waitFor(rig.coordinator->addFiles({QUrl::fromLocalFile(local)}));
        QCOMPARE(rig.coordinator->files().size(), kShares + 1);
        const std::size_t threadsLeft = threadCount() - threadsBefore;
        // The stuck durations, and a live worker per queue and lane.
        QVERIFY2(threadsLeft <= limits.maxStuckJobs + 4, qPrintable(QString::number(threadsLeft)));
        for (int i = 0; i < kShares; ++i) {
            const QString folder = QString::fromStdString(shares[i]->path().string());
            const auto kind = std::size_t(i) < limits.maxStuckJobs ? FileAudioError::Kind::TimedOut : FileAudioError::Kind::TooManyStuck;
            QCOMPARE(rig.at(i).status, TranscriptionFileStatus::Failed);
            QCOMPARE(rig.at(i).error.value_or(QString()), (FileAudioError{kind, folder, {}, {}}.errorDescription()));
            QVERIFY(rig.at(i).error->contains(folder));
        }
        QCOMPARE(rig.at(kShares).status, TranscriptionFileStatus::Pending);
        QVERIFY(rig.runToEnd());
        QCOMPARE(rig.at(kShares).status, TranscriptionFileStatus::Completed);
        if (!together)
            std::printf("[figure] after %d dead shares: the local file added and transcribed in %.2f s; %zu threads left beyond the test's own\n",
                        kShares, clock.nsecsElapsed() / 1e9, threadsLeft);
    }

    // Shares whose files answered their lengths and then died, and links from the home into a dead
    // share: each share's file fails once it is given up, naming the share (for a link, the share it
    // leads into, not the link's folder), and the local files added after them are read, their
    // folder answering however many reads were left stuck on shares that answered before.
    void deadSharesAreNamedAndLocalFilesRead_data()
    {
        using Behaviour = StallingFileSystem::Behaviour;
        using Kind = FileAudioError::Kind;
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<QList<int>>("shareOfFile");  // a share's files are named after their place
        QTest::addColumn<bool>("throughLinks");
        QTest::addColumn<QList<Kind>>("failures");
        QTest::newRow("answered, then died ×2") << Behaviour::StallsAfterHeader << QList<int>{0, 1} << false
                                                << QList<Kind>{Kind::TimedOut, Kind::TimedOut};
        QTest::newRow("a link into a dead share") << Behaviour::OpenNeverAnswers << QList<int>{0, 0} << true
                                                  << QList<Kind>{Kind::TimedOut, Kind::FolderNotAnswering};
    }

    void deadSharesAreNamedAndLocalFilesRead()
    {
        if (!StallingFileSystem::available()) QSKIP("FUSE cannot be mounted here (needs root and /dev/fuse)");
        QFETCH(StallingFileSystem::Behaviour, behaviour);
        QFETCH(QList<int>, shareOfFile);
        QFETCH(bool, throughLinks);
        QFETCH(QList<FileAudioError::Kind>, failures);
        // Lengths that answer are never cut off by a busy machine; what hangs is caught by the
        // stall bound.
        MediaLimits limits = deadShareLimits();
        limits.durationDeadline = std::chrono::minutes(1);
        limits.stallDeadline = std::chrono::seconds(2);
        CoordinatorRig rig(true, {}, limits);
        // Past the first 64 KiB that a share whose sound dies still answers.
        const QString content = rig.tone(QStringLiteral("content.wav"), 10.0);
        const QString wav = rig.tone(QStringLiteral("small.wav"), 2.0);
        const QString mp3 = rig.make(QStringLiteral("small.mp3"), QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav, QStringLiteral("{out}")});
        QVERIFY(!content.isEmpty() && !wav.isEmpty() && !mp3.isEmpty());
        std::vector<std::vector<StallingFileSystem::File>> files(*std::max_element(shareOfFile.begin(), shareOfFile.end()) + 1);
        const auto fileName = [](qsizetype i) { return "file-" + std::to_string(i) + ".wav"; };
        for (qsizetype i = 0; i < shareOfFile.size(); ++i)
            files[shareOfFile[i]].push_back({fileName(i), behaviour, FileAudioReader::localPath(content)});
        std::vector<std::unique_ptr<StallingFileSystem>> shares;
        for (std::size_t share = 0; share < files.size(); ++share) {
            const std::filesystem::path mountPoint = FileAudioReader::localPath(rig.home.filePath(QStringLiteral("share-%1").arg(share)));
            std::filesystem::create_directories(mountPoint);
            shares.push_back(std::make_unique<StallingFileSystem>(mountPoint, files[share]));
            QVERIFY(shares.back()->mounted());
        }
        QStringList paths;
        for (qsizetype i = 0; i < shareOfFile.size(); ++i) {
            const std::filesystem::path target = shares[shareOfFile[i]]->path() / fileName(i);
            const std::filesystem::path link = FileAudioReader::localPath(rig.home.filePath(QStringLiteral("link-%1.wav").arg(i)));
            if (throughLinks) std::filesystem::create_symlink(target, link);
            paths << QString::fromStdString((throughLinks ? link : target).string());
        }

        rig.add(paths + QStringList{wav, mp3});
        QCOMPARE(rig.coordinator->files().size(), paths.size() + 2);
        // A share whose sound dies answered the lengths: its files wait for the run like the rest.
        if (behaviour == StallingFileSystem::Behaviour::StallsAfterHeader)
            for (qsizetype i = 0; i < paths.size(); ++i) QCOMPARE(rig.at(i).status, TranscriptionFileStatus::Pending);
        QVERIFY(rig.runToEnd());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QString folder = QString::fromStdString(shares[shareOfFile[i]]->path().string());
            QCOMPARE(rig.at(i).status, TranscriptionFileStatus::Failed);
            QCOMPARE(rig.at(i).error.value_or(QString()), (FileAudioError{failures[i], folder, {}, {}}.errorDescription()));
        }
        for (qsizetype i = paths.size(); i < paths.size() + 2; ++i) {
            QCOMPARE(rig.at(i).status, TranscriptionFileStatus::Completed);
            QVERIFY(!rig.at(i).result->text.isEmpty());
        }
    }

    // The durations of one addition end together: at the batch deadline the files still unprobed,
    // a stuck one among them, are queued with their length unknown (their read finds it), while
    // those probed before keep theirs. clearAll() ends an addition, which queues nothing more.
    void additionEndsAtItsBatchDeadlineAndAtClear()
    {
        if (!StallingFileSystem::available()) QSKIP("FUSE cannot be mounted here (needs root and /dev/fuse)");
        MediaLimits limits;
        limits.durationDeadline = std::chrono::minutes(10);
        limits.stallDeadline = std::chrono::minutes(10);
        limits.durationBatchDeadline = std::chrono::milliseconds(1500);
        limits.stopWait = std::chrono::milliseconds(200);
        limits.maxStuckPerFileSystem = 100;
        CoordinatorRig rig(true, {}, limits);
        const QString local = rig.tone(QStringLiteral("local.wav"), 2.0);
        QVERIFY(!local.isEmpty());
        auto share = deadShare(rig, QStringLiteral("share"), 4);
        QVERIFY(share->mounted());

        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(rig.coordinator->addFiles({QUrl::fromLocalFile(local), deadUrl(*share, 0), deadUrl(*share, 1)}));
        std::printf("[figure] an addition with a stuck file ended in %.2f s (batch deadline 1.5 s)\n", clock.nsecsElapsed() / 1e9);
        QCOMPARE(rig.coordinator->files().size(), 3);
        QVERIFY(rig.at(0).duration() > 1.5 && rig.at(0).duration() < 2.5);
        for (qsizetype i = 1; i < 3; ++i) {
            QCOMPARE(rig.at(i).status, TranscriptionFileStatus::Pending);
            QVERIFY(std::isinf(rig.at(i).duration()));
        }

        rig.coordinator->clearAll();
        bool ended = false;
        auto adding = [](FileTranscriptionCoordinator& coordinator, QList<QUrl> urls, bool& ended) -> QCoro::Task<> {
            co_await coordinator.addFiles(std::move(urls));
            ended = true;
        }(*rig.coordinator, {deadUrl(*share, 2), deadUrl(*share, 3), QUrl::fromLocalFile(local)}, ended);
        QTest::qWait(300);
        rig.coordinator->clearAll();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
        QVERIFY(rig.coordinator->files().isEmpty());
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
