// The dictation coordinator end to end inside one process: a generated scripted model on disk,
// the real whisper.cpp engine, the test PulseAudio microphone and the X clipboard.
#include "app/AppCoordinator.h"
#include "app/AppServices.h"
#include "app/MenuBarView.h"
#include "app/TranscriptionView.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "dictation/KeptRecording.h"
#include "dictation/ModelFileRecord.h"
#include "dictation/RecordingWriter.h"
#include "dictation/WindowedRecognition.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/session/DesktopSession.h"
#include "platform/x11/X11HotkeyListener.h"
#include "speech/TextToSpeechService.h"
#include "support/LocalHttpServer.h"
#include "support/MicFeeder.h"
#include "support/PrivateSoundServer.h"
#include "support/ScreenAnswers.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/WithoutRootsFileRights.h"

#include "TargetWindowProcess.h"
#include "TestAudio.h"
#include "WhisperModelWriter.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <linux/capability.h>
#include <mutex>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

Q_DECLARE_METATYPE(AppError::Kind)
Q_DECLARE_METATYPE(DictionaryEntry)

namespace {

constexpr int kTimeoutMs = 60000;

#define QTRY_VERIFY_WITH_TIMEOUT_RETURN(condition, timeout)                                            \
    do {                                                                                           \
        QElapsedTimer waited;                                                                      \
        waited.start();                                                                            \
        while (!(condition)) {                                                                     \
            if (waited.elapsed() > (timeout)) return false;                                        \
            QTest::qWait(20);                                                                      \
        }                                                                                          \
    } while (false)

// A model hub on 127.0.0.1 that serves the scripted model at /model.bin, and its catalogue entry.
struct Hub {
    TempHome files;
    LocalHttpServer server;
    QByteArray bytes;
    ModelInfo info;

    Hub();
    void fail(int status)
    {
        LocalHttpServer::Response failure;
        failure.status = status;
        server.setResponse("/model.bin", failure);
    }
    int requests() const { return server.requestCount("/model.bin"); }
};

// Everything one dictation needs, on a fresh data folder.
struct Fixture {
    TempHome home;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<TranscriptionHistoryManager> history;
    TextToSpeechService speech;
    std::unique_ptr<DesktopSession> session = createDesktopSession();
    RecognitionModel recognitionModel;  // outlives the coordinator that loads it
    std::unique_ptr<AppCoordinator> coordinator;

    // The scripted "hello world" model, written where the coordinator looks for it unless
    // `withModel` is false.
    explicit Fixture(InsertionMode mode, bool retranscribe = false, AppCoordinator::Managers managers = {},
                     bool withModel = true)
    {
        QDir().mkpath(home.dataDirectory());
        if (withModel) {
            const QString path = QDir(home.dataDirectory()).filePath(ModelInfo::defaultModel().filename);
            writeModel(path);
            // The scripted model stands in for the published one: it counts as checked.
            ModelFileRecord::remember(path, ModelInfo::defaultModel().expectedSHA256);
        }

        appState = std::make_unique<AppState>();
        appState->updateSettings([&](UserSettings& s) {
            s.insertionMode = mode;
            s.enableFinalRetranscription = retranscribe;
            s.language = TranscriptionLanguage::English;
            s.hasCompletedOnboarding = true;  // the hotkey is the dictation's, not the guide's
        });
        history = std::make_unique<TranscriptionHistoryManager>();
        coordinator = std::make_unique<AppCoordinator>(*appState, *history, speech, recognitionModel, *session,
                                                       std::move(managers));
    }

    static void writeModel(const QString& path, std::vector<std::string> words = {" hello", " world"},
                           WhisperModelSpec spec = WhisperModelSpec::tinyTest())
    {
        spec.words = std::move(words);
        std::string error;
        if (!writeWhisperModel(path.toStdString(), spec, error)) qFatal("model: %s", error.c_str());
    }

    // Records one dictation of `seconds` of tone, from the first press to the stopping press.
    bool record(double seconds)
    {
        MicFeeder mic(TestAudio::tone(seconds));
        if (!mic.isOpen()) return false;
        coordinator->handleHotkey();
        if (status() != PipelineStatus::Kind::Recording) return false;
        QTRY_VERIFY_WITH_TIMEOUT_RETURN(mic.finished(), 20000);
        coordinator->handleHotkey();
        return true;
    }

    // The same, with the hotkey pressed as the user presses it (the hotkey manager listening).
    bool recordByHotkey(double seconds)
    {
        MicFeeder mic(TestAudio::tone(seconds));
        if (!mic.isOpen() || !pressHotkey()) return false;
        QTRY_VERIFY_WITH_TIMEOUT_RETURN(status() == PipelineStatus::Kind::Recording, 10000);
        QTRY_VERIFY_WITH_TIMEOUT_RETURN(mic.finished(), 20000);
        return pressHotkey();
    }
    static bool pressHotkey()
    {
        return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")}).exitCode == 0;
    }

    // The next press after a failure: it records, with the error gone; then it is cancelled.
    void startCleanAndCancel()
    {
        MicFeeder mic(TestAudio::silence(0.5));
        QSignalSpy captured(coordinator.get(), &AppCoordinator::captureStarted);
        coordinator->handleHotkey();
        QCOMPARE(status(), PipelineStatus::Kind::Recording);
        QVERIFY(!appState->lastError().has_value());
        QTRY_COMPARE_WITH_TIMEOUT(captured.size(), 1, kTimeoutMs);
        coordinator->cancelRecording();
        QTRY_COMPARE(status(), PipelineStatus::Kind::Idle);
    }

    // While the first dictation may still be ending, a second by the real hotkey: the press starts
    // it, the next stops it. The first's text ("hello world") and the second's ("hello" replaced
    // by "second" meanwhile) are kept and copied in the order they were said.
    void dictateTheSecondInOrder(const QSignalSpy& finished, const QStringList& copied)
    {
        MicFeeder mic(TestAudio::tone(2.0));
        QVERIFY(mic.isOpen() && pressHotkey());
        QTRY_COMPARE_WITH_TIMEOUT(status(), PipelineStatus::Kind::Recording, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
        QVERIFY(pressHotkey());
        QTRY_VERIFY_WITH_TIMEOUT(status() != PipelineStatus::Kind::Recording && status() != PipelineStatus::Kind::Transcribing,
                                 10000);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kTimeoutMs);
        QCOMPARE(status(), PipelineStatus::Kind::Idle);

        QCOMPARE(history->records().size(), 2);  // newest first
        const QString first = history->records().last().text, second = history->records().first().text;
        QVERIFY2(first.contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(first));
        QVERIFY2(second.contains(QStringLiteral("second world"), Qt::CaseInsensitive), qPrintable(second));
        QStringList order = copied.filter(QStringLiteral("world"));
        order.removeDuplicates();
        QCOMPARE(order, (QStringList{first, second}));
    }

    // Every status the dictation passes through, in order.
    QList<PipelineStatus> statuses;
    void watchStatuses()
    {
        QObject::connect(appState.get(), &AppState::pipelineStatusChanged, appState.get(),
                         [this] { statuses << appState->pipelineStatus(); });
    }

    bool loadModel()
    {
        QCoro::waitFor(coordinator->loadModel());
        return appState->isModelLoaded() && appState->pipelineStatus() == PipelineStatus::idle();
    }

    PipelineStatus::Kind status() const { return appState->pipelineStatus().kind(); }
    // The next start's model, saying `words`, where the coordinator looks for it.
    void replaceModel(std::vector<std::string> words, WhisperModelSpec spec = WhisperModelSpec::tinyTest()) const
    {
        const QString path = QDir(home.dataDirectory()).filePath(ModelInfo::defaultModel().filename);
        writeModel(path, std::move(words), std::move(spec));
        ModelFileRecord::remember(path, ModelInfo::defaultModel().expectedSHA256);
    }
    // The next start: the history as it reads it from disk, and a coordinator that loads the
    // model (a test's spies on it are made after).
    void restart()
    {
        coordinator.reset();
        history = std::make_unique<TranscriptionHistoryManager>();
        coordinator = std::make_unique<AppCoordinator>(*appState, *history, speech, recognitionModel, *session);
    }
    QString modelFile(const ModelInfo& info) const { return QDir(home.dataDirectory()).filePath(info.filename); }
};

Hub::Hub()
{
    const QString source = files.filePath(QStringLiteral("model.bin"));
    Fixture::writeModel(source);
    bytes = TestFiles::read(source);
    server.setBody("/model.bin", bytes.toStdString());
    info = ModelInfo{QStringLiteral("tiny-test"), QStringLiteral("ggml-tiny-test.bin"),
                     QUrl(QString::fromStdString(server.url("/model.bin"))),
                     QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
                     bytes.size()};
}

// A hotkey whose presses the test makes itself, from any thread, as the X11 listener's thread
// makes them: the hotkey manager times each one where it is made and hands it to the main thread.
class PressedHotkey final : public HotkeyListener {
public:
    Result<void, HotkeyError> start(const HotkeyCombination&, std::function<void()> onPressed) override
    {
        const std::lock_guard lock(m_mutex);
        m_onPressed = std::move(onPressed);
        return {};
    }
    void stop() override
    {
        const std::lock_guard lock(m_mutex);
        m_onPressed = nullptr;
    }
    bool isListening() const override
    {
        const std::lock_guard lock(m_mutex);
        return bool(m_onPressed);
    }
    void press()
    {
        const std::lock_guard lock(m_mutex);
        if (m_onPressed) m_onPressed();
    }

private:
    mutable std::mutex m_mutex;
    std::function<void()> m_onPressed;
};

// A dictation's recording file in `folder` ("recording-<ms>-<language>-<id>.wav"); empty while
// there is none.
QString recordingFileIn(const QDir& folder)
{
    const QStringList names = folder.entryList({QStringLiteral("recording-*.wav")}, QDir::Files);
    return names.size() == 1 ? folder.filePath(names.first()) : QString();
}

// The id of the history record a recording file's name carries.
QUuid recordIdOf(const QString& recordingFile)
{
    const QString name = QFileInfo(recordingFile).completeBaseName();
    return QUuid::fromRfc4122(QByteArray::fromHex(name.section(QLatin1Char('-'), -1).toLatin1()));
}

// The ids of the records the history file on disk holds.
QList<QUuid> historyIdsOnDisk()
{
    QList<QUuid> ids;
    for (const QJsonValue& record : QJsonDocument::fromJson(TestFiles::read(TranscriptionHistoryManager::historyFileURL())).array())
        ids << QUuid::fromString(record.toObject().value(QStringLiteral("id")).toString());
    return ids;
}

// True once no process holds the file's lock (a writer's file closes on a thread of its own).
bool unlocked(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

class AppCoordinatorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        QVERIFY2(qEnvironmentVariableIsSet("PARLANSCRIBE_TEST_MIC_FIFO"), "run under scripts/test-services");
        // This process's own sound server, made before the first capture connects to one: a test
        // stops or kills it, never the one others share.
        m_sound = std::make_unique<PrivateSoundServer>();
        QVERIFY2(m_sound->isRunning(), qPrintable(m_sound->log()));
    }

    // A coroutine that a test's last steps woke (a level monitor or a live recognition whose
    // stream has ended) resumes on the event loop, as the application's loop always lets it: it is
    // not left parked by a test that ends before the loop runs again.
    void cleanup() { QCoreApplication::sendPostedEvents(); }
    // A coroutine whose owner the last test destroyed while it waited on a timer (a wait for the
    // history's save wakes every 10 ms, a kept recording's wait for the engine every 500 ms) ends
    // at its next wake, finding its owner gone: the process must not end before that wake, or the
    // frames it holds are reported as leaks under the sanitizers.
    void cleanupTestCase() { QTest::qWait(1000); }

    // A dictation shorter than one live chunk still ends with its words: the stop recognises the
    // samples no chunk covered. The text goes to the history and, in copy-only mode, the clipboard.
    void shortDictationKeepsItsWords()
    {
        Fixture f(InsertionMode::CopyOnly);
        QVERIFY(f.loadModel());
        MicFeeder mic(TestAudio::tone(2.0));
        QVERIFY(mic.isOpen());
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);

        f.coordinator->handleHotkey();
        QCOMPARE(f.status(), PipelineStatus::Kind::Recording);
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 10000);
        f.coordinator->handleHotkey();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);

        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
        QCOMPARE(f.appState->audioLevel(), 0.0f);
        QCOMPARE(f.history->records().size(), 1);
        const QString text = f.history->records().first().text;
        QVERIFY2(text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(text));
        QCOMPARE(f.appState->confirmedText(), text);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // Pressing the hotkey again while the recording is being stopped finishes the text once.
    void repeatedStopFinishesOnce()
    {
        Fixture f(InsertionMode::CopyOnly);
        QVERIFY(f.loadModel());
        MicFeeder mic(TestAudio::tone(1.5));
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);

        f.coordinator->handleHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 10000);
        f.coordinator->handleHotkey();
        f.coordinator->handleHotkey();
        f.coordinator->stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QTest::qWait(500);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(f.history->records().size(), 1);
    }

    // A start that failed leaves the error on screen, and the next press tries again.
    void failedStartCanBeRetried()
    {
        Fixture f(InsertionMode::CopyOnly);
        f.coordinator->handleHotkey();  // no model yet
        QVERIFY(f.appState->pipelineStatus() == PipelineStatus::error(AppError(AppError::Kind::ModelNotLoaded)));
        QVERIFY(f.appState->lastError() == AppError(AppError::Kind::ModelNotLoaded));

        QVERIFY(f.loadModel());
        f.coordinator->setAudioDeviceId("no-such-microphone");
        f.coordinator->handleHotkey();
        QTRY_VERIFY(f.appState->pipelineStatus() == PipelineStatus::error(AppError(AppError::Kind::MicrophoneUnavailable)));

        f.coordinator->setAudioDeviceId({});
        f.startCleanAndCancel();
        if (QTest::currentTestFailed()) return;
        QVERIFY(f.history->records().isEmpty());
    }

    // In insert-on-button mode the finished text waits: history already has it, the texts stay.
    void insertOnButtonKeepsTheText()
    {
        Fixture f(InsertionMode::InsertOnButton);
        QVERIFY(f.loadModel());
        bool dismissed = false;
        QObject::connect(f.coordinator.get(), &AppCoordinator::panelDismissRequested, [&] { dismissed = true; });
        MicFeeder mic(TestAudio::tone(1.5));
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);

        f.coordinator->handleHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 10000);
        f.coordinator->handleHotkey();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
        QVERIFY(!dismissed);
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY(!f.appState->confirmedText().isEmpty());

        f.coordinator->cancelRecording();
        QTRY_VERIFY(f.appState->confirmedText().isEmpty());
        QCOMPARE(f.history->records().size(), 1);
    }

    // A recording longer than five seconds is recognised once more as a whole; Skip pressed while
    // that pass runs keeps the streamed text, finishes once, and the pass's result is dropped.
    void retranscriptionRunsAndCanBeSkipped()
    {
        Fixture f(InsertionMode::CopyOnly, /*retranscribe=*/true);
        QVERIFY(f.loadModel());
        Log::Capture log;
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        bool skipped = false;
        // The panel's Skip, pressed as soon as the pass is under way (the press arrives from the
        // event loop, as a click does, before the pass can have delivered its result).
        QObject::connect(f.appState.get(), &AppState::pipelineStatusChanged, f.coordinator.get(), [&] {
            if (f.status() != PipelineStatus::Kind::Retranscribing) return;
            QMetaObject::invokeMethod(
                f.coordinator.get(),
                [&] {
                    QCOMPARE(f.status(), PipelineStatus::Kind::Retranscribing);
                    f.coordinator->handleHotkey();  // the toggle skips in this status
                    f.coordinator->skipRetranscription();  // a second press changes nothing
                    skipped = true;
                },
                Qt::QueuedConnection);
        });

        QVERIFY(f.record(5.5));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QVERIFY(skipped);
        QTest::qWait(300);
        QCOMPARE(finished.size(), 1);
        QVERIFY(log.contains(QStringLiteral("Skipping retranscription")));
        QVERIFY(!log.contains(QStringLiteral("Retranscription complete")));
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY(f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));
        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
    }

    // A short dictation gets its full-context pass too, which takes seconds on a CPU: the panel
    // shows it as the final pass (its progress, caption and Skip), and the progress of its one
    // window reaches the state the panel shows before the dictation ends.
    void shortDictationShowsTheFinalPassAndItsProgress()
    {
        Fixture f(InsertionMode::CopyOnly);
        QVERIFY(f.loadModel());
        f.watchStatuses();
        QList<double> progress;
        QObject::connect(f.appState.get(), &AppState::retranscriptionProgressChanged, f.appState.get(),
                         [&] { progress << f.appState->retranscriptionProgress(); });
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QVERIFY(f.record(2.0));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QVERIFY(f.statuses.contains(PipelineStatus::retranscribing()));
        QVERIFY(!progress.isEmpty());
        // Moving from the stop, before the pass has measured anything; full only with the text.
        QCOMPARE(progress.first(), AppState::kProgressUnknown);
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(progress.count(1.0), 1);
        QVERIFY(f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));
    }

    // The final pass that comes back empty must not throw away what the user saw: the streamed
    // text is saved. (The replacements that empty it take effect only for the final pass: a
    // recording keeps the dictionary it started with.)
    void emptyRetranscriptionKeepsTheStreamedText()
    {
        Fixture f(InsertionMode::CopyOnly, /*retranscribe=*/true);
        QVERIFY(f.loadModel());
        f.watchStatuses();
        Log::Capture log;
        QList<double> progress;
        QObject::connect(f.appState.get(), &AppState::retranscriptionProgressChanged, f.appState.get(),
                         [&] { progress << f.appState->retranscriptionProgress(); });
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        MicFeeder mic(TestAudio::tone(5.5));
        f.coordinator->handleHotkey();
        f.appState->updateSettings([](UserSettings& s) {
            s.dictionary.replacements = {DictionaryEntry{QUuid::createUuid(), QStringLiteral("hello"), QString()},
                                         DictionaryEntry{QUuid::createUuid(), QStringLiteral("world"), QString()}};
        });
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
        // The stream must have shown its text before the stop; on a loaded machine the live chunk
        // can still be running when the microphone runs dry.
        QTRY_VERIFY_WITH_TIMEOUT(!f.appState->confirmedText().isEmpty() || !f.appState->pendingText().isEmpty(), 60000);
        f.coordinator->handleHotkey();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);

        QVERIFY(f.statuses.contains(PipelineStatus::retranscribing()));
        QVERIFY(log.contains(QStringLiteral("Retranscription gave no text")));
        // The pass ended full without text; the live text's completion after it is no full bar.
        QCOMPARE(progress.last(), AppState::kProgressUnknown);
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY2(f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive),
                 qPrintable(f.history->records().first().text));
        QCOMPARE(f.appState->confirmedText(), f.history->records().first().text);
    }

    // Dictionary entries that make a few spoken words into megabytes (entries feeding each other,
    // one huge `to`): the text is bounded as it is made, recorded within seconds and handed on
    // like any other (history, clipboard), and the user is told once which entry was cut. The GUI
    // thread, with the panel showing the text, answers a timer throughout.
    void hostileReplacementsStayBounded_data()
    {
        QTest::addColumn<QList<DictionaryEntry>>("replacements");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("kept");  // in the recorded text

        QList<DictionaryEntry> chain{DictionaryEntry{QUuid::createUuid(), QStringLiteral("hello"), QStringLiteral("r0 r0")}};
        for (int i = 1; i < 22; ++i)
            chain.append(DictionaryEntry{QUuid::createUuid(), QStringLiteral("r%1").arg(i - 1), QStringLiteral("r%1 r%1").arg(i)});
        const auto hello = [](const QString& to) { return QList{DictionaryEntry{QUuid::createUuid(), QStringLiteral("hello"), to}}; };
        // Two seconds are recognised whole at the stop; nine go through the live chunks first.
        QTest::newRow("chain of 22") << chain << 2.0 << QStringLiteral("r10 r10");
        QTest::newRow("chain of 22, live text") << chain << 9.0 << QStringLiteral("r10 r10");
        QTest::newRow("one 8 MB word") << hello(QString(8 << 20, u'x')) << 2.0 << QStringLiteral("ello world");
        QTest::newRow("1 MB of words") << hello(QStringLiteral("lorem ipsum ").repeated(87382)) << 2.0
                                       << QStringLiteral("ello world");
    }
    void hostileReplacementsStayBounded()
    {
        QFETCH(QList<DictionaryEntry>, replacements);
        QFETCH(double, seconds);
        QFETCH(QString, kept);
        Fixture f(InsertionMode::CopyOnly);
        f.appState->updateSettings([&](UserSettings& s) { s.dictionary.replacements = replacements; });
        QVERIFY(f.loadModel());
        TranscriptionView panel(*f.appState, {});
        panel.show();
        QSignalSpy cut(f.coordinator.get(), &AppCoordinator::replacementsCut);
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);

        // The longest the GUI thread went without a timer tick, outside the history's save (which
        // syncs the file to disk and says nothing about the text's length).
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        bool saving = false;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            if (!saving) longestGap = std::max(longestGap, sinceTick.elapsed());
            sinceTick.restart();
        });
        QObject::connect(f.coordinator.get(), &AppCoordinator::finishStarted, [&] { saving = true; });
        QObject::connect(f.coordinator.get(), &AppCoordinator::dictationFinished, [&] {
            saving = false;
            sinceTick.restart();
        });
        sinceTick.start();
        ticks.start(10);

        QVERIFY(f.record(seconds));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QTest::qWait(300);  // the panel paints the final text
        ticks.stop();

        QCOMPARE(f.history->records().size(), 1);
        const QString text = f.history->records().first().text;
        QVERIFY2(text.size() < 64 * 1024, qPrintable(QString::number(text.size())));
        QVERIFY2(text.contains(kept, Qt::CaseInsensitive), qPrintable(text.left(200)));
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(cut.size(), 1);
        QVERIFY(replacements.contains(cut.first().first().value<DictionaryEntry>()));
        qInfo("longest GUI-thread wait: %lld ms", qlonglong(longestGap));
        QVERIFY2(longestGap < 2000, qPrintable(QStringLiteral("the GUI thread was held %1 ms").arg(longestGap)));
    }

    // A paste that cannot be sent: the error stays in the status (the menu's red dot) once the
    // dictation has ended, until the next one starts; the user still has the text, on the
    // clipboard (concealed from clipboard managers) and in the history.
    void failedPasteKeepsTheTextOnTheClipboardAndInTheHistory()
    {
        AppCoordinator::Managers managers;
        managers.textInserter = std::make_unique<TextInserter>(createUnavailablePasteKeystroke(PasteError::NoSyntheticInput),
                                                                createBlindUserInputWatch(), createBlindSelectionRequestWatch());
        Fixture f(InsertionMode::AutoInsert, false, std::move(managers));
        QVERIFY(f.loadModel());
        f.watchStatuses();
        bool dismissed = false;
        QObject::connect(f.coordinator.get(), &AppCoordinator::panelDismissRequested, [&] { dismissed = true; });
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QSignalSpy pasteFailed(f.coordinator.get(), &AppCoordinator::pasteFailed);

        QVERIFY(f.record(1.5));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);

        const AppError error = AppError::pasteFailed(localisationKey(PasteError::NoSyntheticInput));
        const PipelineStatus failed = PipelineStatus::error(error);
        QCOMPARE(f.statuses.last(), failed);
        QTest::qWait(200);  // nothing settles it later either
        QCOMPARE(f.appState->pipelineStatus(), failed);
        QVERIFY(f.appState->lastError() == error);
        QCOMPARE(pasteFailed.size(), 1);
        QCOMPARE(pasteFailed.first().first().value<PasteError>(), PasteError::NoSyntheticInput);
        QVERIFY(dismissed);
        QCOMPARE(f.history->records().size(), 1);
        const QString text = f.history->records().first().text;
        QVERIFY(text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));

        f.startCleanAndCancel();
    }

    // A paste that cannot be sent says why, in the menu's and the launcher's status as in the
    // log, in the interface language: not the general "could not paste" for every cause.
    void failedPasteSaysWhy_data()
    {
        QTest::addColumn<PasteError>("error");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");   // part of the status text
        QTest::addColumn<QString>("logged");  // the log line's cause
        const QLocale english(QLocale::English), russian(QLocale::Russian);
        QTest::newRow("no display") << PasteError::NoDisplay << english << "no X11 display" << "no X display";
        QTest::newRow("Wayland") << PasteError::WaylandSession << english << "Wayland session" << "Wayland session";
        QTest::newRow("no XTEST") << PasteError::NoSyntheticInput << english << "(XTEST)" << "X server without XTEST";
        QTest::newRow("no paste key") << PasteError::NoPasteKey << english << "Shift+Insert" << "no key produces the paste keystroke";
        QTest::newRow("no focused window") << PasteError::NoFocusedWindow << english << "no application's window has the keyboard focus"
                                           << "no application's window has the keyboard focus";
        QTest::newRow("our own window") << PasteError::OwnWindowFocused << english << "on a Parlanscribe window"
                                        << "a window of this program has the keyboard focus";
        QTest::newRow("terminal pasting PRIMARY") << PasteError::NoPrimarySelection << english << "primary selection"
                                                  << "the PRIMARY selection cannot be set";
        QTest::newRow("window never asked") << PasteError::NotTaken << english << "never asked for the text"
                                            << "the focused window did not ask for the text";
        QTest::newRow("clipboard changed first") << PasteError::ReplacedBeforeTaken << english << "when the clipboard changed"
                                                 << "the clipboard changed before the focused window asked for the text";
        QTest::newRow("window never asked, Russian") << PasteError::NotTaken << russian << "так и не запросило"
                                                     << "the focused window did not ask for the text";
        QTest::newRow("no focused window, Russian") << PasteError::NoFocusedWindow << russian << "ни одно окно приложения"
                                                    << "no application's window has the keyboard focus";
        QTest::newRow("our own window, Russian") << PasteError::OwnWindowFocused << russian << "окно Parlanscribe"
                                                 << "a window of this program has the keyboard focus";
    }
    void failedPasteSaysWhy()
    {
        QFETCH(PasteError, error);
        QFETCH(QLocale, locale);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        L10n::install(locale);
        const auto english = qScopeGuard([] { L10n::install(QLocale(QLocale::English)); });
        AppCoordinator::Managers managers;
        managers.textInserter = std::make_unique<TextInserter>(createUnavailablePasteKeystroke(error), createBlindUserInputWatch(),
                                                                createBlindSelectionRequestWatch());
        Fixture f(InsertionMode::InsertOnButton, false, std::move(managers), false);
        f.appState->setConfirmedText(QStringLiteral("hello world"));
        const Log::Capture log;

        QCoro::waitFor(f.coordinator->insertText());

        QCOMPARE(f.status(), PipelineStatus::Kind::Error);
        const QString status = MenuBarView::statusLine(*f.appState);  // the menu's and the launcher's line
        QVERIFY2(status.contains(shown), qPrintable(status));
        QCOMPARE(status, L10n::text(localisationKey(error)));
        QVERIFY(status != L10n::text("error.pasteFailed"));
        const QStringList lines = log.lines().filter(QStringLiteral("Paste failed:"));
        QCOMPARE(lines, QStringList{QStringLiteral("com.parlanscribe.AppCoordinator: Paste failed: ") + logged});
    }

    // Once the text is final the history has it and the panel goes, before the paste waits (a quit
    // or a press during the paste loses nothing); the history's file is written off the GUI thread.
    void historyAndPanelComeBeforeThePaste()
    {
        Fixture f(InsertionMode::AutoInsert);
        QVERIFY(f.loadModel());
        TargetWindowProcess window;  // a keystroke that would reach no window is not sent
        QVERIFY(window.start());
        QStringList events;
        QObject::connect(f.coordinator.get(), &AppCoordinator::panelDismissRequested, [&] { events << QStringLiteral("dismissed"); });
        QObject::connect(&f.coordinator->textInserter(), &TextInserter::keystrokeSent, [&] { events << QStringLiteral("sent"); });
        QObject::connect(f.history.get(), &TranscriptionHistoryManager::recordsChanged, [&] { events << QStringLiteral("history"); });
        QObject::connect(f.appState.get(), &AppState::pipelineStatusChanged, [&] {
            if (f.status() == PipelineStatus::Kind::Idle) events << QStringLiteral("idle");
        });
        Log::Capture log;
        QObject::connect(f.coordinator.get(), &AppCoordinator::dictationFinished, [&] {
            events << (log.contains(QStringLiteral("Previous clipboard contents restored")) ? QStringLiteral("restored")
                                                                                              : QStringLiteral("finished"));
        });
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);

        QVERIFY(f.record(1.5));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QCOMPARE(events, (QStringList{QStringLiteral("history"), QStringLiteral("dismissed"), QStringLiteral("idle"),
                                      QStringLiteral("sent"), QStringLiteral("restored")}));
        QTRY_COMPARE(window.text(), f.history->records().first().text);
        QTRY_VERIFY_WITH_TIMEOUT(f.history->savesSettled(), kTimeoutMs);  // written on the store's thread
        QFile file(TranscriptionHistoryManager::historyFileURL());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(f.history->records().first().text.toUtf8()));
    }

    // Two dictations into one window, the second through the panel's Insert: one blank between
    // them in the window.
    void twoDictationsIntoOneWindowAreSeparatedByOneBlank()
    {
        Fixture f(InsertionMode::AutoInsert);
        QVERIFY(f.loadModel());
        TargetWindowProcess window;
        QVERIFY(window.start());
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);

        QVERIFY(f.record(1.5));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QCOMPARE(f.history->records().size(), 1);
        const QString first = f.history->records().first().text;
        QTRY_COMPARE(window.text(), first);

        f.appState->updateSettings([](UserSettings& s) { s.insertionMode = InsertionMode::InsertOnButton; });
        QVERIFY(f.record(1.5));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kTimeoutMs);
        QCoro::waitFor(f.coordinator->insertText());
        QCOMPARE(f.history->records().size(), 2);
        const QString second = f.appState->confirmedText();
        QVERIFY2(second.front().isLetterOrNumber() && !first.back().isSpace(), qPrintable(first + '|' + second));
        QTRY_COMPARE(window.text(), first + QLatin1Char(' ') + second);
    }

    // Two dictations by the real hotkey into one multi-line field: with nothing typed between
    // them the second follows the first after one blank; after a Return the user typed, it starts
    // the new line as it is. The hotkey's own presses are not the user's typing; the Return goes
    // through XTEST like them, and like our paste keystroke, and still counts.
    void hotkeyDictationsFollowWhatTheUserTypedBetween_data()
    {
        QTest::addColumn<QString>("typed");  // an xdotool key name; empty: nothing
        QTest::addColumn<QString>("separator");
        QTest::newRow("nothing typed") << QString() << " ";
        QTest::newRow("Return typed") << "Return" << "\n";
    }
    void hotkeyDictationsFollowWhatTheUserTypedBetween()
    {
        QFETCH(QString, typed);
        QFETCH(QString, separator);
        Fixture f(InsertionMode::AutoInsert);
        QVERIFY(f.loadModel());
        QVERIFY(f.coordinator->hotkeyManager().start().has_value());
        TargetWindowProcess window({QStringLiteral("--multi-line")});
        QVERIFY(window.start());
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);

        QVERIFY(f.recordByHotkey(1.5));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        const QString first = f.history->records().first().text;
        QTRY_COMPARE(window.text(), first);
        if (!typed.isEmpty()) {
            QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), typed}).exitCode, 0);
            QTRY_COMPARE(window.text(), first + separator);
        }
        QVERIFY(f.recordByHotkey(1.5));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kTimeoutMs);
        const QString second = f.history->records().first().text;  // newest first
        QVERIFY2(second.front().isLetterOrNumber() && !first.back().isSpace(), qPrintable(first + '|' + second));
        QTRY_COMPARE(window.text(), first + separator + second);
    }

    // A quit (SIGTERM, logout, the menu) during a dictation keeps what was recognised: the live
    // text of a recording, the final pass's text or the live text, the text of a paste under
    // way. It goes to the history (on disk when the quit goes on) and stays on the clipboard as
    // plain text, as copy-only mode leaves it; keeping it takes a bounded time. A live text does
    // not cover the whole recording (the tail, the chunk in flight): its record, dated when the
    // dictation began, says it is incomplete, and the recording is kept under the name that
    // carries the record's id; the next start (its model saying other words here) recognises the
    // whole recording into that record, dated as it was, and removes the file. A text that was
    // final (the paste's) leaves no recording behind.
    void quitKeepsTheDictation_data()
    {
        QTest::addColumn<QString>("during");
        QTest::newRow("recording, live text shown") << "recording";
        QTest::newRow("final pass") << "final pass";
        QTest::newRow("paste") << "paste";
        // Shorter than the first live chunk: no text yet, so the recording is kept instead, and
        // the next start recognises it into the history, dated when it was spoken.
        QTest::newRow("recording, no live text yet") << "no live text";
        // Another user's folder stands where the kept recordings go (who could read or replace
        // them there): a fresh private folder beside it takes the recording, and the log says why.
        QTest::newRow("recording, no live text yet, the folder another user's") << "no live text, others";
    }
    void quitKeepsTheDictation()
    {
        QFETCH(QString, during);
        Fixture f(InsertionMode::AutoInsert, /*retranscribe=*/during == QLatin1String("final pass"));
        // A final pass of the published model's shape takes seconds, longer than a quit waits for it.
        if (during == QLatin1String("final pass")) f.replaceModel({" hello", " world"}, WhisperModelSpec::largeV3Turbo());
        QVERIFY(f.loadModel());
        TargetWindowProcess window;
        QVERIFY(window.start());
        Log::Capture log;
        QElapsedTimer keeping;
        bool kept = false;
        const auto quit = [&] {
            keeping.start();
            [](AppCoordinator& coordinator, bool& kept) -> QCoro::Task<> {
                co_await coordinator.keepDictation(AppCoordinator::AfterKeeping::Quit);
                kept = true;
            }(*f.coordinator, kept);
        };
        QString shown;  // the live text the panel showed when the quit came
        const bool noLiveText = during.startsWith(QLatin1String("no live text"));
        const bool othersFolder = during.endsWith(QLatin1String("others"));
        const QString usual = KeptRecording::folderIn(f.home.dataDirectory());
        if (othersFolder) {
            QVERIFY(QDir().mkpath(usual));
            QCOMPARE(::chown(QFile::encodeName(usual).constData(), 4242, 4242), 0);  // the suite runs as root
        }
        MicFeeder mic(TestAudio::tone(during == QLatin1String("recording") ? 6.0 : noLiveText ? 2.0 : 5.5));
        QVERIFY(mic.isOpen());
        const QDateTime started = QDateTime::currentDateTimeUtc();
        f.coordinator->handleHotkey();
        QCOMPARE(f.status(), PipelineStatus::Kind::Recording);
        if (during == QLatin1String("recording")) {
            QTRY_VERIFY_WITH_TIMEOUT(!f.appState->currentTranscription().trimmed().isEmpty(), kTimeoutMs);
            shown = f.appState->currentTranscription().trimmed();
            quit();
        } else if (noLiveText) {
            QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
            QVERIFY(f.appState->currentTranscription().trimmed().isEmpty());
            quit();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!f.appState->currentTranscription().trimmed().isEmpty(), kTimeoutMs);
            if (during == QLatin1String("final pass")) {
                f.coordinator->handleHotkey();
                QCOMPARE(f.status(), PipelineStatus::Kind::Retranscribing);
                // As a logout soon after the stop: once the final pass is under way, before its
                // text comes back.
                QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Starting retranscription")), kTimeoutMs);
                QCOMPARE(f.status(), PipelineStatus::Kind::Retranscribing);
                quit();
            } else {
                QObject::connect(&f.coordinator->textInserter(), &TextInserter::keystrokeSent, f.coordinator.get(), quit,
                                 Qt::QueuedConnection);
                f.coordinator->handleHotkey();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(kept, kTimeoutMs);
        const qint64 took = keeping.elapsed();
        qInfo("%s: the dictation was kept in %lld ms", qPrintable(during), qlonglong(took));
        QVERIFY2(took < (AppCoordinator::kQuitFinalPassWait + AppCoordinator::kQuitSaveWait).count() + 2000,
                 qPrintable(QString::number(took)));
        if (noLiveText) {
            const QDateTime quitAt = QDateTime::currentDateTimeUtc();
            QVERIFY(f.history->records().isEmpty());
            QVERIFY(log.contains(QStringLiteral("A dictation's recording was kept for the next start")));
            QCOMPARE(log.contains(QStringLiteral("(kept-dictations: it is another user's)")), othersFolder);
            const QStringList beside = QDir(f.home.dataDirectory()).entryList({QStringLiteral("kept-dictations-*")}, QDir::Dirs);
            QCOMPARE(beside.size(), othersFolder ? 1 : 0);
            const QDir folder(othersFolder ? QDir(f.home.dataDirectory()).filePath(beside.value(0)) : usual);
            if (othersFolder) {
                QVERIFY(QDir(usual).isEmpty());
                const QFileInfo made(folder.path());
                QCOMPARE(made.ownerId(), ::geteuid());
                QCOMPARE(made.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                         QFileDevice::Permissions());
            }
            const QFileInfoList files = folder.entryInfoList(QDir::Files);
            QCOMPARE(files.size(), 1);
            QCOMPARE(files.first().permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                     QFileDevice::Permissions());
            // The file it was written to as it was recorded, closed: its kept name (when it was
            // spoken, its language) and its header's sizes filled in.
            const QRegularExpressionMatch kept = QRegularExpression(QStringLiteral("^dictation-(\\d+)-en\\.wav$")).match(files.first().fileName());
            QVERIFY2(kept.hasMatch(), qPrintable(files.first().fileName()));
            QVERIFY(std::abs(kept.captured(1).toLongLong() - started.toMSecsSinceEpoch()) < 1000);
            const QByteArray bytes = TestFiles::read(files.first().filePath());
            QVERIFY(bytes.size() > 44 + 16000);
            QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
            QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));

            // The next start, once its model is loaded.
            f.coordinator.reset();
            f.coordinator = std::make_unique<AppCoordinator>(*f.appState, *f.history, f.speech, f.recognitionModel, *f.session);
            QSignalSpy recovered(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
            QVERIFY(f.loadModel());
            QTRY_COMPARE_WITH_TIMEOUT(recovered.size(), 1, kTimeoutMs);
            QCOMPARE(recovered.first().first().toInt(), 1);
            QCOMPARE(f.history->records().size(), 1);
            const TranscriptionRecord record = f.history->records().first();
            QVERIFY2(record.text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(record.text));
            QVERIFY2(record.timestamp >= started && record.timestamp <= quitAt, qPrintable(record.timestamp.toString(Qt::ISODateWithMs)));
            // Removed once the history file holds the text, with the folder made for it.
            QTRY_VERIFY_WITH_TIMEOUT(folder.entryList(QDir::Files).isEmpty(), kTimeoutMs);
            QCOMPARE(folder.exists(), !othersFolder);
            QFile file(TranscriptionHistoryManager::historyFileURL());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains(record.text.toUtf8()));
            return;
        }

        QCOMPARE(f.history->records().size(), 1);
        const QString text = f.history->records().first().text;
        QVERIFY2(text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(text));
        if (!shown.isEmpty()) QCOMPARE(text, shown);
        // The quit waits for the save within a bound only: a busy disk may take longer.
        QTRY_VERIFY_WITH_TIMEOUT(f.history->savesSettled(), kTimeoutMs);
        QFile file(TranscriptionHistoryManager::historyFileURL());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(text.toUtf8()));
        // Plain text, which a clipboard manager keeps once the process is gone; a paste under way
        // gives nothing back over it, not even once its target has fetched the text.
        if (during == QLatin1String("paste")) QTRY_COMPARE_WITH_TIMEOUT(window.text(), text, kTimeoutMs);
        QTest::qWait(int(TextInserter::kPollInterval.count()) + 200);
        QCOMPARE(QGuiApplication::clipboard()->text().trimmed(), text);
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
        QVERIFY(!log.contains(QStringLiteral("Previous clipboard contents restored")));
        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
        f.coordinator->handleHotkey();  // the process is ending: nothing starts
        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);

        const QDir folder(KeptRecording::folderIn(f.home.dataDirectory()));
        const TranscriptionRecord quitKept = f.history->records().first();
        if (during == QLatin1String("paste")) {
            QVERIFY(!quitKept.incomplete);
            QTRY_VERIFY_WITH_TIMEOUT(folder.entryList(QDir::Files | QDir::Hidden).isEmpty(), kTimeoutMs);
            return;
        }
        QVERIFY(quitKept.incomplete);
        if (during == QLatin1String("final pass"))
            QVERIFY(log.contains(QStringLiteral("The final pass did not end in time; keeping the live text.")));
        QVERIFY2(std::abs(quitKept.timestamp.msecsTo(started)) < 1000, qPrintable(quitKept.timestamp.toString(Qt::ISODateWithMs)));
        QVERIFY(log.contains(QStringLiteral("The dictation's text does not cover its whole recording; keeping the recording")));
        QVERIFY2(log.contains(QStringLiteral("A dictation's recording was kept for the next start: recording-")), qPrintable(log.lines().join(u'\n')));
        const QString recording = recordingFileIn(folder);
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden).size(), 1);
        QCOMPARE(recordIdOf(recording), quitKept.id);
        QTRY_VERIFY_WITH_TIMEOUT(unlocked(recording), kTimeoutMs);
        const QByteArray bytes = TestFiles::read(recording);
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
        const QJsonArray stored = QJsonDocument::fromJson(TestFiles::read(TranscriptionHistoryManager::historyFileURL())).array();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().toObject().value(QStringLiteral("incomplete")), QJsonValue(true));

        f.replaceModel({" whole", " recording"});  // and the tiny shape, to recognise it in a moment
        f.restart();
        QSignalSpy recovered(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
        QVERIFY(f.loadModel());
        QTRY_COMPARE_WITH_TIMEOUT(recovered.size(), 1, kTimeoutMs);
        QCOMPARE(f.history->records().size(), 1);
        const TranscriptionRecord completed = f.history->records().first();
        QCOMPARE(completed.id, quitKept.id);
        QCOMPARE(completed.timestamp.toSecsSinceEpoch(), quitKept.timestamp.toSecsSinceEpoch());
        QVERIFY2(completed.text.contains(QStringLiteral("whole recording"), Qt::CaseInsensitive), qPrintable(completed.text));
        QVERIFY(!completed.text.contains(QStringLiteral("hello"), Qt::CaseInsensitive));
        QVERIFY(!completed.incomplete);
        QTRY_VERIFY_WITH_TIMEOUT(folder.entryList(QDir::Files | QDir::Hidden).isEmpty(), kTimeoutMs);
        const QByteArray onDisk = TestFiles::read(TranscriptionHistoryManager::historyFileURL());
        QVERIFY(onDisk.contains(completed.text.toUtf8()));
        QVERIFY(!onDisk.contains("incomplete"));
    }

    // A dictation's recording is written as it is recorded to a file of the user's alone, whatever
    // the umask, named by the id its text's history record gets; the file goes only once what the
    // dictation gave is on disk (its text, after the final pass or as Skip kept it live), or at
    // once when it gave nothing (only silence was recorded). Nothing is left behind. Where the
    // history cannot be written, the file stays, and the next start recognises it.
    void recordingFileIsPrivateAndGoesOnceTheTextIsOnDisk_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("ending");
        QTest::newRow("umask 000, final pass") << 0000 << "final pass";
        QTest::newRow("umask 022, final pass skipped") << 0022 << "skip";
        QTest::newRow("umask 022, only silence") << 0022 << "silence";
        QTest::newRow("umask 022, the history not writable") << 0022 << "history not writable";
    }
    void recordingFileIsPrivateAndGoesOnceTheTextIsOnDisk()
    {
        QFETCH(int, mask);
        QFETCH(QString, ending);
        Fixture f(InsertionMode::CopyOnly, /*retranscribe=*/true);
        QVERIFY(f.loadModel());
        const mode_t previous = ::umask(mode_t(mask));
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        Log::Capture log;
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        if (ending == QLatin1String("skip")) {
            // The panel's Skip, as soon as the pass is under way.
            QObject::connect(f.appState.get(), &AppState::pipelineStatusChanged, f.coordinator.get(), [&] {
                if (f.status() == PipelineStatus::Kind::Retranscribing)
                    QMetaObject::invokeMethod(f.coordinator.get(), [&] { f.coordinator->skipRetranscription(); }, Qt::QueuedConnection);
            });
        }
        const QDir folder(KeptRecording::folderIn(f.home.dataDirectory()));
        const bool silence = ending == QLatin1String("silence");
        const bool unwritable = ending == QLatin1String("history not writable");
        // A folder in the history file's place: its save fails.
        if (unwritable) QVERIFY(QDir().mkpath(QDir(TranscriptionHistoryManager::historyFileURL()).filePath(QStringLiteral("in the way"))));
        MicFeeder mic(silence ? TestAudio::silence(6.0) : TestAudio::tone(6.0));
        QVERIFY(mic.isOpen());
        f.coordinator->handleHotkey();
        QCOMPARE(f.status(), PipelineStatus::Kind::Recording);
        QString path;
        QTRY_VERIFY_WITH_TIMEOUT(!(path = recordingFileIn(folder)).isEmpty() && QFileInfo(path).size() > 44 + 2 * 16000, kTimeoutMs);
        QCOMPARE(f.status(), PipelineStatus::Kind::Recording);  // written while it records
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        const QUuid id = recordIdOf(path);
        QVERIFY(!id.isNull());

        // Each time the test looks, the file is there until the history on disk holds the record
        // whose id it carries.
        bool goneBeforeTheText = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!QFile::exists(path) && !historyIdsOnDisk().contains(id) && !silence) goneBeforeTheText = true;
        });
        look.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
        f.coordinator->handleHotkey();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        if (unwritable) {
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("the dictation's recording stays for the next start")), kTimeoutMs);
            QVERIFY(QFile::exists(path));
            // The next start (its file let go of, as a process's end lets go of it), with the history writable again (and empty: nothing reached it).
            QVERIFY(QDir(TranscriptionHistoryManager::historyFileURL()).removeRecursively());
            f.coordinator.reset();
            QTRY_VERIFY_WITH_TIMEOUT(unlocked(path), kTimeoutMs);
            f.history = std::make_unique<TranscriptionHistoryManager>();
            f.coordinator = std::make_unique<AppCoordinator>(*f.appState, *f.history, f.speech, f.recognitionModel, *f.session);
            QSignalSpy recovered(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
            QVERIFY(f.loadModel());
            QTRY_COMPARE_WITH_TIMEOUT(recovered.size(), 1, kTimeoutMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), kTimeoutMs);
        look.stop();
        QVERIFY(!goneBeforeTheText);
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 0);
        QCOMPARE(log.contains(QStringLiteral("Skipping retranscription")), ending == QLatin1String("skip"));
        if (silence) {
            QVERIFY(f.history->records().isEmpty());
            return;
        }
        QCOMPARE(f.history->records().size(), 1);
        QCOMPARE(f.history->records().first().id, id);
        QVERIFY(f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));
    }

    // What a crash or a kill leaves of a dictation's recording (its file as it was being written:
    // the header's sizes unfilled, maybe its last sample torn, maybe closed but not yet named as
    // kept) is recognised at the next start like any kept recording: into the history, dated when
    // it was spoken, under the record id its name carries, and removed then. One whose text the
    // history holds already is only removed, unless its record says it holds only part of the text
    // (a quit kept the live text): that record gets the whole text, read as the next start reads
    // the history from disk; one a running dictation still writes (it holds the
    // file's lock: another copy of the program) is left to it, and recognised by a start after it
    // let go; one killed before its first sample is removed; one that gives no word is set aside
    // whole, under the name a kept one would have. None counts as a stranger.
    void recordingLeftByACrashIsRecognisedAtTheNextStart_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("sizes not filled in") << "unfilled";
        QTest::newRow("last sample torn") << "torn";
        QTest::newRow("closed, not yet named as kept") << "sealed";
        QTest::newRow("its text in the history already") << "in history";
        QTest::newRow("part of its text in the history") << "incomplete in history";
        QTest::newRow("still written by another copy") << "locked";
        QTest::newRow("killed before its first sample") << "empty";
        QTest::newRow("only silence in it") << "silence";
    }
    void recordingLeftByACrashIsRecognisedAtTheNextStart()
    {
        QFETCH(QString, left);
        Fixture f(InsertionMode::CopyOnly);
        Log::Capture log;
        const QDateTime spoken = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const QUuid id = QUuid::createUuid();
        const QDir folder(KeptRecording::folderIn(f.home.dataDirectory()));
        const QString path = folder.filePath(KeptRecording::recordingFileName(spoken, QStringLiteral("en"), id));
        const bool empty = left == QLatin1String("empty");
        {
            // The dictation's own writer, gone without closing its file, as a crash leaves it.
            RecordingWriter writer(f.home.dataDirectory(), spoken, QStringLiteral("en"), id);
            if (!empty) writer.append(left == QLatin1String("silence") ? TestAudio::silence(2.0) : TestAudio::tone(2.0));
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), 44 + (empty ? 0 : 2 * 32000), kTimeoutMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(unlocked(path), kTimeoutMs);
        if (left == QLatin1String("torn")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append) && file.write("\x7f", 1) == 1);
        } else if (left == QLatin1String("sealed")) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QVERIFY(KeptRecording::seal(fd));
            ::close(fd);
        } else if (left == QLatin1String("in history")) {
            f.history->addRecord(QStringLiteral("hello world"), QStringLiteral("en"), TranscriptionSource::Microphone, std::nullopt, spoken, id);
            QVERIFY(QCoro::waitFor(f.history->waitUntilWritten(std::chrono::milliseconds(kTimeoutMs))));
        } else if (left == QLatin1String("incomplete in history")) {
            f.history->addRecord(QStringLiteral("the live part"), QStringLiteral("en"), TranscriptionSource::Microphone, std::nullopt,
                                 spoken, id, true);
            QVERIFY(QCoro::waitFor(f.history->waitUntilWritten(std::chrono::milliseconds(kTimeoutMs))));
            f.restart();
        }
        int held = -1;
        if (left == QLatin1String("locked")) {
            held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        }
        const auto release = qScopeGuard([&held] {
            if (held >= 0) ::close(held);
        });
        QSignalSpy recovered(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
        QSignalSpy unrecognised(f.coordinator.get(), &AppCoordinator::keptDictationUnrecognised);

        QVERIFY(f.loadModel());
        if (left == QLatin1String("silence")) {
            QTRY_COMPARE_WITH_TIMEOUT(unrecognised.size(), 1, kTimeoutMs);
            const QString setAside = unrecognised.first().first().toString();
            QCOMPARE(QFileInfo(setAside).fileName(), QStringLiteral("unrecognised-dictation-1700000000000-en.wav"));
            const QByteArray bytes = TestFiles::read(setAside);
            QCOMPARE(bytes.size(), 44 + 2 * 32000);
            QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(2 * 32000));
            QVERIFY(!QFile::exists(path));
            QVERIFY(f.history->records().isEmpty());
            QVERIFY(!log.contains(QStringLiteral("not recordings of ours")));
            return;
        }
        if (left == QLatin1String("locked")) {
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("still being made by a running dictation")), kTimeoutMs);
            QTest::qWait(300);
            QVERIFY(f.history->records().isEmpty());
            QVERIFY(QFile::exists(path));
            // The other copy let go of it (it ended): the next start recognises it.
            ::close(std::exchange(held, -1));
            f.coordinator.reset();
            f.coordinator = std::make_unique<AppCoordinator>(*f.appState, *f.history, f.speech, f.recognitionModel, *f.session);
            QSignalSpy recoveredLater(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
            QVERIFY(f.loadModel());
            QTRY_COMPARE_WITH_TIMEOUT(recoveredLater.size(), 1, kTimeoutMs);
        } else if (left == QLatin1String("in history")) {
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("A kept recording already in the history was removed.")), kTimeoutMs);
            QCOMPARE(f.history->records().size(), 1);
            QCOMPARE(recovered.size(), 0);
        } else if (empty) {
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("1 unfinished file(s) of an interrupted keeping or recording were removed")), kTimeoutMs);
            QTest::qWait(300);
            QVERIFY(f.history->records().isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(recovered.size(), 1, kTimeoutMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), kTimeoutMs);
        QVERIFY(!log.contains(QStringLiteral("not recordings of ours")));
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 0);
        if (empty) return;
        QCOMPARE(f.history->records().size(), 1);
        const TranscriptionRecord record = f.history->records().first();
        QCOMPARE(record.id, id);
        QCOMPARE(record.timestamp, spoken);
        QCOMPARE(record.language, std::optional<QString>(QStringLiteral("en")));
        QVERIFY2(record.text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(record.text));
        QVERIFY(!record.incomplete);
        QVERIFY(!record.text.contains(QStringLiteral("live part")));
        QVERIFY(historyIdsOnDisk().contains(id));
    }

    // A press after the text is final, the paste still waiting to give the clipboard back (its
    // target, held here, has not fetched the text yet), starts the next dictation; the press after
    // it stops that one. Through the real hotkey, into an X11 text field, which gets the first
    // dictation's text all the same.
    void pressDuringThePasteStartsTheNextDictation_data()
    {
        QTest::addColumn<int>("afterKeystrokeMs");
        QTest::newRow("0.1 s") << 100;
        QTest::newRow("0.3 s") << 300;
        QTest::newRow("0.45 s") << 450;
    }
    void pressDuringThePasteStartsTheNextDictation()
    {
        QFETCH(int, afterKeystrokeMs);
        Fixture f(InsertionMode::AutoInsert);
        QVERIFY(f.loadModel());
        QVERIFY(f.coordinator->hotkeyManager().start().has_value());
        TargetWindowProcess window;
        QVERIFY(window.start());
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        Log::Capture log;
        QElapsedTimer sinceKeystroke;
        bool pressedBeforeRestore = false;
        const auto pid = pid_t(window.processId());
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        QObject::connect(&f.coordinator->textInserter(), &TextInserter::keystrokeSent, f.coordinator.get(), [&] {
            if (sinceKeystroke.isValid()) return;  // the first dictation's paste only
            sinceKeystroke.start();
            ::kill(pid, SIGSTOP);
            QTimer::singleShot(afterKeystrokeMs, Qt::PreciseTimer, f.coordinator.get(), [&] {
                pressedBeforeRestore = !log.contains(QStringLiteral("Previous clipboard contents restored"));
                QVERIFY(Fixture::pressHotkey());
                ::kill(pid, SIGCONT);
            });
        });

        MicFeeder mic(TestAudio::tone(1.5));  // then silence, for the second dictation too
        QVERIFY(Fixture::pressHotkey());
        QTRY_VERIFY_WITH_TIMEOUT(f.status() == PipelineStatus::Kind::Recording, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
        QVERIFY(Fixture::pressHotkey());
        QTRY_VERIFY_WITH_TIMEOUT(sinceKeystroke.isValid(), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.status() == PipelineStatus::Kind::Recording, 10000);
        qInfo("recording again %lld ms after the paste keystroke", qlonglong(sinceKeystroke.elapsed()));
        QVERIFY(pressedBeforeRestore);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QTRY_COMPARE(window.text(), f.history->records().first().text);

        QVERIFY(Fixture::pressHotkey());
        QTRY_VERIFY_WITH_TIMEOUT(f.status() != PipelineStatus::Kind::Recording
                                     && f.status() != PipelineStatus::Kind::Transcribing, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kTimeoutMs);
        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
    }

    // A dictation into another application that follows while the window of the one before has
    // not taken its text (it never will, here) is pasted at once, not after that paste's bound:
    // its own window gets it, the user learns that the first window took nothing, and the
    // clipboard gets back what it held before the first. Held, the first would end on its own bound, as not taken.
    void nextDictationIsPastedWhileTheWindowBeforeHasNotTakenItsText()
    {
        Fixture f(InsertionMode::AutoInsert);
        QVERIFY(f.loadModel());
        QCOMPARE(runTool(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"}, "copied before").exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("copied before"), 10000);
        TargetWindowProcess second;
        QVERIFY(second.start());
        TargetWindowProcess first({QStringLiteral("--never")}, TargetWindowProcess::Program::PasteWindow);
        QVERIFY(first.start());  // and takes the focus
        QSignalSpy failed(f.coordinator.get(), &AppCoordinator::pasteFailed);
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);

        QVERIFY(f.record(1.5));
        QVERIFY(first.waitFor(QStringLiteral("KEY Ctrl+V"), kTimeoutMs));
        QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Parlanscribe test target"),
                                                      QStringLiteral("windowfocus"), QStringLiteral("--sync")}).exitCode, 0);
        QVERIFY(f.record(1.5));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kTimeoutMs);
        QCOMPARE(f.history->records().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(second.text(), f.history->records().first().text, kTimeoutMs);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<PasteError>(), PasteError::ReplacedBeforeTaken);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copied before"));
        QCOMPARE(first.lines(QStringLiteral("GOT ")), QStringList{});
    }

    // The stop shows the final pass at once (its progress and Skip in the panel), even while the
    // live chunk in flight is still ending; a press then skips the pass, and the live text is kept.
    void stopShowsTheFinalPassAtOnceAndAPressThenSkips()
    {
        Fixture f(InsertionMode::CopyOnly, /*retranscribe=*/true);
        QVERIFY(f.loadModel());
        f.watchStatuses();
        Log::Capture log;
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QSignalSpy chunks(f.coordinator.get(), &AppCoordinator::liveRecognitionEnded);
        MicFeeder mic(TestAudio::tone(6.0));
        f.coordinator->handleHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(!f.appState->currentTranscription().trimmed().isEmpty(), kTimeoutMs);
        // The second chunk is due at 7 s: stop while it is being recognised, or soon before.
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
        QTest::qWait(1200);

        QElapsedTimer stop;
        stop.start();
        f.coordinator->handleHotkey();
        QCOMPARE(f.status(), PipelineStatus::Kind::Retranscribing);
        QVERIFY2(stop.elapsed() < 200, qPrintable(QString::number(stop.elapsed())));
        QCOMPARE(f.appState->audioLevel(), 0.0f);
        const bool liveStillEnding = chunks.isEmpty();
        f.coordinator->handleHotkey();  // Skip, as the panel shows
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        qInfo("skipped %s live recognition had ended", liveStillEnding ? "before" : "after");
        QVERIFY(log.contains(QStringLiteral("Skipping retranscription")));
        QVERIFY(!log.contains(QStringLiteral("Retranscription complete")));
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY(f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));
        QVERIFY(!f.statuses.contains(PipelineStatus::transcribing()) || f.statuses.indexOf(PipelineStatus::transcribing())
                                                                             < f.statuses.indexOf(PipelineStatus::retranscribing()));
        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
    }

    // Skip leaves the final pass at once: the status is idle and the panel gone while the skipped
    // dictation still completes its live text, and a press of the hotkey soon after starts the
    // next dictation; the press after it stops that one. The skipped text is kept and copied
    // before the next one's.
    void pressAfterSkipStartsTheNextDictation_data()
    {
        QTest::addColumn<int>("afterSkipMs");
        QTest::newRow("0.5 s") << 500;
        QTest::newRow("2 s") << 2000;
    }
    void pressAfterSkipStartsTheNextDictation()
    {
        QFETCH(int, afterSkipMs);
        Fixture f(InsertionMode::CopyOnly);
        QVERIFY(f.loadModel());
        QVERIFY(f.coordinator->hotkeyManager().start().has_value());
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QSignalSpy dismissed(f.coordinator.get(), &AppCoordinator::panelDismissRequested);
        QStringList copied;  // the clipboard's texts, in order
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, f.coordinator.get(),
                         [&] { copied << QGuiApplication::clipboard()->text(); });
        int skips = 0;
        QObject::connect(f.appState.get(), &AppState::pipelineStatusChanged, f.coordinator.get(), [&] {
            if (f.status() != PipelineStatus::Kind::Retranscribing || skips > 0) return;
            QMetaObject::invokeMethod(
                f.coordinator.get(),
                [&] {
                    ++skips;
                    f.coordinator->skipRetranscription();  // the panel's Skip
                    QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
                    QCOMPARE(dismissed.size(), 1);
                },
                Qt::QueuedConnection);
        });

        QVERIFY(f.record(2.0));
        QTRY_COMPARE_WITH_TIMEOUT(skips, 1, kTimeoutMs);
        // The next dictation's words are told apart from the skipped one's, which keeps the
        // dictionary of its stop.
        f.appState->updateSettings([](UserSettings& s) {
            s.dictionary.replacements = {DictionaryEntry{QUuid::createUuid(), QStringLiteral("hello"), QStringLiteral("second")}};
        });
        QTest::qWait(afterSkipMs);
        f.dictateTheSecondInOrder(finished, copied);
    }

    // With no final pass to skip (turned off for a long recording, or one that came back empty),
    // the stop lets go of the status and the panel at once, or as soon as the pass has ended:
    // the live text is completed meanwhile, and a press of the hotkey half a second after the
    // stop starts the next dictation; the press after it stops that one. Both texts are kept and
    // copied in the order they were said.
    void pressWhileTheLiveTextIsCompletedStartsTheNextDictation_data()
    {
        QTest::addColumn<bool>("finalPass");
        QTest::newRow("final pass off") << false;
        QTest::newRow("empty final pass") << true;
    }
    void pressWhileTheLiveTextIsCompletedStartsTheNextDictation()
    {
        QFETCH(bool, finalPass);
        Fixture f(InsertionMode::CopyOnly, finalPass);
        QVERIFY(f.loadModel());
        QVERIFY(f.coordinator->hotkeyManager().start().has_value());
        Log::Capture log;
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QStringList copied;  // the clipboard's texts, in order
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, f.coordinator.get(),
                         [&] { copied << QGuiApplication::clipboard()->text(); });

        std::optional<MicFeeder> firstMic(std::in_place, TestAudio::tone(7.0));
        QVERIFY(firstMic->isOpen());
        f.coordinator->handleHotkey();
        QCOMPARE(f.status(), PipelineStatus::Kind::Recording);
        // The final pass takes the dictionary of the stop, which leaves it no word; the live text
        // keeps that of the start.
        if (finalPass)
            f.appState->updateSettings([](UserSettings& s) {
                s.dictionary.replacements = {DictionaryEntry{QUuid::createUuid(), QStringLiteral("hello"), QString()},
                                             DictionaryEntry{QUuid::createUuid(), QStringLiteral("world"), QString()}};
            });
        QTRY_VERIFY_WITH_TIMEOUT(firstMic->finished(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.appState->currentTranscription().trimmed().isEmpty(), kTimeoutMs);
        QElapsedTimer sinceStop;
        sinceStop.start();
        QVERIFY(Fixture::pressHotkey());
        QTRY_VERIFY_WITH_TIMEOUT(f.status() != PipelineStatus::Kind::Recording
                                     && f.status() != PipelineStatus::Kind::Transcribing, 10000);
        if (finalPass) QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Retranscription gave no text")), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), PipelineStatus::Kind::Idle, 1000);  // nothing left to skip
        firstMic.reset();
        f.appState->updateSettings([](UserSettings& s) {
            s.dictionary.replacements = {DictionaryEntry{QUuid::createUuid(), QStringLiteral("hello"), QStringLiteral("second")}};
        });
        QTest::qWait(int(std::max<qint64>(0, 500 - sinceStop.elapsed())));
        qInfo("the first text was %s when the next dictation started", finished.isEmpty() ? "being completed" : "already final");
        f.dictateTheSecondInOrder(finished, copied);
    }

    // A dictation that ends without a word is told once, with why: nothing is pasted, and no
    // empty record is made. Words the dictionary's replacements took all are not recognised a
    // second time (the same dictionary would take them again), and are told so also when live
    // recognition heard them all and no pass followed; a recording with nothing above the
    // silence threshold gets no final pass at all.
    void dictationWithoutAWordIsTold_data()
    {
        QTest::addColumn<double>("tone");     // seconds, then
        QTest::addColumn<double>("silence");  // seconds
        QTest::addColumn<bool>("skip");  // the final pass, as soon as the stop shows it
        QTest::addColumn<AppCoordinator::NoWords>("why");
        QTest::newRow("every word replaced by nothing") << 2.0 << 0.0 << false << AppCoordinator::NoWords::ReplacedAway;
        // Longer than 5 s with the final pass off: the first live chunk's words are the text.
        QTest::newRow("every word replaced by nothing, live text alone")
            << 2.0 << 4.0 << false << AppCoordinator::NoWords::ReplacedAway;
        QTest::newRow("silence") << 0.0 << 2.0 << false << AppCoordinator::NoWords::NothingHeard;
        QTest::newRow("silence, final pass skipped") << 0.0 << 2.0 << true << AppCoordinator::NoWords::NothingHeard;
    }
    void dictationWithoutAWordIsTold()
    {
        QFETCH(double, tone);
        QFETCH(double, silence);
        QFETCH(bool, skip);
        QFETCH(AppCoordinator::NoWords, why);
        const bool heard = tone > 0;
        const bool finalPass = heard && tone + silence <= 5.0;
        Fixture f(InsertionMode::AutoInsert);
        if (heard)
            f.appState->updateSettings([](UserSettings& s) {
                s.dictionary.replacements = {DictionaryEntry{QUuid::createUuid(), QStringLiteral("hello"), QString()},
                                             DictionaryEntry{QUuid::createUuid(), QStringLiteral("world"), QString()}};
            });
        QVERIFY(f.loadModel());
        TargetWindowProcess window;
        QVERIFY(window.start());
        Log::Capture log;
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QSignalSpy told(f.coordinator.get(), &AppCoordinator::nothingRecognised);
        QSignalSpy sent(&f.coordinator->textInserter(), &TextInserter::keystrokeSent);
        if (skip)
            QObject::connect(f.appState.get(), &AppState::pipelineStatusChanged, f.coordinator.get(), [&] {
                if (f.status() == PipelineStatus::Kind::Retranscribing)
                    QMetaObject::invokeMethod(f.coordinator.get(), [&] { f.coordinator->handleHotkey(); }, Qt::QueuedConnection);
            });

        MicFeeder mic(TestAudio::concat({TestAudio::tone(tone), TestAudio::silence(silence)}));
        QVERIFY(mic.isOpen());
        f.coordinator->handleHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
        // The live chunk has been recognised: nothing audible is left for the stop to recognise.
        if (heard && !finalPass) QTRY_COMPARE_WITH_TIMEOUT(f.status(), PipelineStatus::Kind::Transcribing, kTimeoutMs);
        f.coordinator->handleHotkey();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().first().value<AppCoordinator::NoWords>(), why);
        QVERIFY(f.history->records().isEmpty());
        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
        // At most the one full-context pass: no completion after it, none at all for silence or
        // for a live text that heard everything.
        QVERIFY2(!log.contains(QStringLiteral("the live text lacked")), qPrintable(log.lines().join(QLatin1Char('\n'))));
        if (!finalPass) QVERIFY(!log.contains(QStringLiteral("Starting retranscription")));
        QTest::qWait(300);  // a paste would have sent its keystroke by now
        QCOMPARE(sent.size(), 0);
        QCOMPARE(window.text(), QString());
        QCOMPARE(told.size(), 1);
    }

    // A start reads only what is provably a recording an earlier quit kept, and never waits on
    // what stands in its place: each of these is left as it was, and a real one beside it is
    // recognised (unless the folder itself is not ours).
    void keptRecordingsAreReadOnlyWhenOurs_data()
    {
        QTest::addColumn<QString>("intruder");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a recording") << "link";
        QTest::newRow("larger than a recording") << "large";
        QTest::newRow("stereo WAV") << "stereo";
        QTest::newRow("a name not ours") << "name";
        QTest::newRow("the folder a link") << "folder";
        QTest::newRow("another user's recording") << "owner";
        QTest::newRow("another user's temporary") << "owner temporary";
        QTest::newRow("link named as a temporary") << "link temporary";
        // Under the name a dictation's recording file has while it is written (or after a crash).
        QTest::newRow("stereo WAV named as a recording file") << "recording: stereo";
        QTest::newRow("another user's recording file") << "recording: owner";
        QTest::newRow("link named as a recording file") << "recording: link";
    }
    void keptRecordingsAreReadOnlyWhenOurs()
    {
        QFETCH(QString, intruder);
        const bool recordingName = intruder.startsWith(QLatin1String("recording: "));
        if (recordingName) intruder = intruder.mid(11);
        Fixture f(InsertionMode::CopyOnly);
        Log::Capture log;
        QSignalSpy recovered(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
        const QString elsewhere = f.home.filePath(QStringLiteral("elsewhere"));
        const QDateTime spoken = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const bool folderLinked = intruder == QLatin1String("folder");
        QVERIFY(KeptRecording::write(folderLinked ? elsewhere : f.home.dataDirectory(), TestAudio::tone(2.0), spoken, QStringLiteral("en")));
        const auto other = KeptRecording::write(elsewhere, TestAudio::tone(1.0), spoken.addSecs(1), QStringLiteral("en"));
        QVERIFY(other);
        const QString otherPath = QDir(KeptRecording::folderIn(elsewhere)).filePath(*other);
        const QString folder = KeptRecording::folderIn(f.home.dataDirectory());
        const QString name = intruder == QLatin1String("name") ? QStringLiteral("notes.wav")
            : recordingName ? KeptRecording::recordingFileName(spoken.addSecs(1), QStringLiteral("en"), QUuid::createUuid())
            : intruder.endsWith(QLatin1String("temporary"))    ? *other + QStringLiteral(".tmp-0123456789abcdef")
                                                               : *other;
        const QString path = QDir(folder).filePath(name);
        if (intruder.startsWith(QLatin1String("owner"))) {
            QVERIFY(QFile::copy(otherPath, path));
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0);  // the suite runs as root
        } else if (intruder == QLatin1String("link temporary")) {
            QVERIFY(QFile::link(otherPath, path));
        } else if (intruder == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (intruder == QLatin1String("link")) {
            QVERIFY(QFile::link(otherPath, path));
        } else if (intruder == QLatin1String("large")) {
            QFile large(path);
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(KeptRecording::kMaxFileBytes + 2));
        } else if (intruder == QLatin1String("stereo")) {
            QByteArray bytes = TestFiles::read(otherPath);
            bytes[22] = 2;  // channels
            QVERIFY(TestFiles::write(path, bytes));
        } else if (intruder == QLatin1String("name")) {
            QVERIFY(QFile::copy(otherPath, path));
        } else {
            QVERIFY(QFile::link(KeptRecording::folderIn(elsewhere), folder));
        }
        const QFileInfo before(path);

        QVERIFY(f.loadModel());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("not recordings of ours; left alone")), kTimeoutMs);
        if (!folderLinked) {
            QTRY_COMPARE_WITH_TIMEOUT(recovered.size(), 1, kTimeoutMs);
            QCOMPARE(f.history->records().size(), 1);
            QCOMPARE(f.history->records().first().timestamp, spoken);
        }
        QTest::qWait(200);
        QCOMPARE(f.history->records().size(), folderLinked ? 0 : 1);
        const QFileInfo after(path);
        QVERIFY(after.exists() || after.isSymLink());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.lastModified(), before.lastModified());
        QVERIFY(QFile::exists(otherPath));
    }

    // What an earlier quit kept is never lost unseen. A recording recognised as no word, after its
    // full pass and the recognition of its audible stretches, is set aside where the user is told
    // it is (at most KeptRecording::kMaxSetAside are), and no later start tries it again; a name's
    // time no recording of ours can have gets the file's, in a record the history loads again;
    // the temporary of an interrupted keeping is removed; a quit during the recovery still tells
    // what was recovered, and leaves the rest for a later start. The user is told what was
    // recovered, and that only the first hour of a longer dictation was kept.
    void keptRecordingsAreNeverLostUnseen_data()
    {
        QTest::addColumn<QString>("kind");
        // The scripted decoder ignores the audio and the encoder's context alike, so no scripted
        // model tells a full-context run from a fitted one: this one says only what the filter
        // of whisper's inventions over silence removes, and both come back empty.
        QTest::newRow("empty pass, then empty stretches") << "empty";
        QTest::newRow("name from year 318857") << "year";
        QTest::newRow("interrupted keeping's temporary") << "temporary";
        QTest::newRow("quit during the recovery") << "quit";
        QTest::newRow("its removal refused, then two starts more") << "refused";
        QTest::newRow("longer than an hour, its first hour kept") << "hour";
    }
    void keptRecordingsAreNeverLostUnseen()
    {
        QFETCH(QString, kind);
        Fixture f(InsertionMode::CopyOnly);
        if (kind == QLatin1String("empty")) {
            const QString model = f.modelFile(ModelInfo::defaultModel());
            Fixture::writeModel(model, {" Субтитры"});
            ModelFileRecord::remember(model, ModelInfo::defaultModel().expectedSHA256);
        }
        Log::Capture log;
        QSignalSpy recovered(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
        QSignalSpy unrecognised(f.coordinator.get(), &AppCoordinator::keptDictationUnrecognised);
        const QDir folder(KeptRecording::folderIn(f.home.dataDirectory()));
        const QDateTime spoken = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const bool hour = kind == QLatin1String("hour");
        const auto written =
            KeptRecording::write(f.home.dataDirectory(), TestAudio::tone(hour ? 3600.5 : 2.0), spoken, QStringLiteral("en"));
        QVERIFY(written);
        const QString path = folder.filePath(*written);
        const QByteArray bytes = TestFiles::read(path);
        QCOMPARE(bytes.size(), 44 + 2 * (hour ? KeptRecording::kMaxSamples : 32000));

        if (kind == QLatin1String("empty")) {
            // Set aside by earlier starts, older than this one: the oldest goes beyond the bound.
            for (int i = 0; i < KeptRecording::kMaxSetAside; ++i)
                QVERIFY(TestFiles::write(folder.filePath(QStringLiteral("unrecognised-dictation-%1-en.wav")
                                                             .arg(spoken.addSecs(-100 + i).toMSecsSinceEpoch())),
                                         bytes));
            QVERIFY(f.loadModel());
            QTRY_COMPARE_WITH_TIMEOUT(unrecognised.size(), 1, kTimeoutMs);
            QVERIFY(log.contains(QStringLiteral("recognising its audible stretches")));
            QVERIFY(log.contains(QStringLiteral("the live text lacked")));  // the fitted runs happened
            const QString setAside = unrecognised.first().first().toString();
            QCOMPARE(QFileInfo(setAside).fileName(), QStringLiteral("unrecognised-") + *written);
            QCOMPARE(TestFiles::read(setAside), bytes);
            QVERIFY(!QFile::exists(path));
            const QStringList kept = folder.entryList({QStringLiteral("unrecognised-*")}, QDir::Files, QDir::Name);
            QCOMPARE(kept.size(), KeptRecording::kMaxSetAside);
            QVERIFY(!kept.contains(QStringLiteral("unrecognised-dictation-%1-en.wav").arg(spoken.addSecs(-100).toMSecsSinceEpoch())));
            QVERIFY(f.history->records().isEmpty());
            QCOMPARE(recovered.size(), 0);

            // The next start neither tries it again nor counts it as a stranger.
            f.coordinator.reset();
            Log::Capture again;
            f.coordinator = std::make_unique<AppCoordinator>(*f.appState, *f.history, f.speech, f.recognitionModel, *f.session);
            QVERIFY(f.loadModel());
            QTest::qWait(500);
            QVERIFY(!again.contains(QStringLiteral("kept recording")));
            QVERIFY(!again.contains(QStringLiteral("not recordings of ours")));
            QCOMPARE(TestFiles::read(setAside), bytes);
            return;
        }

        if (kind == QLatin1String("refused")) {
            // The folder refuses the removal, as a read-only one does an ordinary user's: the
            // failure is told at each start, and the text is in the history once.
            const WithoutRootsFileRights rights;
            const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            auto writable = qScopeGuard([&] { QFile::setPermissions(folder.path(), permissions); });
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
            QVERIFY(f.loadModel());
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("recognised but could not be removed")), kTimeoutMs);
            QCOMPARE(recovered.size(), 1);
            QVERIFY(QFile::exists(path));
            QTRY_VERIFY_WITH_TIMEOUT(f.history->savesSettled(), kTimeoutMs);
            QCOMPARE(f.history->records().size(), 1);
            const QList<TranscriptionRecord> saved = f.history->records();

            // The next start reads the history from the disk.
            const auto restart = [&f] {
                f.coordinator.reset();
                f.history = std::make_unique<TranscriptionHistoryManager>();
                f.coordinator =
                    std::make_unique<AppCoordinator>(*f.appState, *f.history, f.speech, f.recognitionModel, *f.session);
            };
            restart();
            Log::Capture again;
            QSignalSpy recoveredAgain(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
            QVERIFY(f.loadModel());
            QTRY_VERIFY_WITH_TIMEOUT(again.contains(QStringLiteral("could not be removed")), kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(f.history->savesSettled(), kTimeoutMs);
            QVERIFY2(f.history->records() == saved, qPrintable(QStringLiteral("%1 records").arg(f.history->records().size())));
            QCOMPARE(recoveredAgain.size(), 0);
            QVERIFY(QFile::exists(path));

            // Once the folder lets it go, it goes, and the history stays as it was.
            writable.dismiss();
            QVERIFY(QFile::setPermissions(folder.path(), permissions));
            restart();
            Log::Capture third;
            QVERIFY(f.loadModel());
            QTRY_VERIFY_WITH_TIMEOUT(third.contains(QStringLiteral("already in the history was removed")), kTimeoutMs);
            QVERIFY(!QFile::exists(path));
            QVERIFY(f.history->records() == saved);
            QVERIFY(TranscriptionHistoryManager().records() == saved);
            return;
        }

        QString named = path;
        QDateTime earliest = spoken, latest = spoken;
        if (kind == QLatin1String("year")) {
            named = folder.filePath(QStringLiteral("dictation-9999999999999999-en.wav"));
            earliest = QDateTime::currentDateTimeUtc().addSecs(-1);
            QVERIFY(QFile::rename(path, named));
            QVERIFY(TestFiles::write(named, bytes));  // the file's time is now
            latest = QDateTime::currentDateTimeUtc().addSecs(1);
        }
        const QString temporary = path + QStringLiteral(".tmp-0123456789abcdef");
        if (kind == QLatin1String("temporary")) QVERIFY(TestFiles::write(temporary, bytes.left(1000)));
        QtMessageHandler previous = nullptr;
        static std::function<void(const QString&)> onMessage;
        int passes = 0;  // outlives the handler, which counts in it
        const auto restore = qScopeGuard([&] {
            if (previous) qInstallMessageHandler(previous);
            onMessage = {};
        });
        if (kind == QLatin1String("quit")) {
            // A second recording; the quit comes as its full pass starts.
            QVERIFY(KeptRecording::write(f.home.dataDirectory(), TestAudio::tone(2.0), spoken.addSecs(60), QStringLiteral("en")));
            onMessage = [&](const QString& message) {
                if (!message.contains(QStringLiteral("Starting retranscription")) || ++passes != 2) return;
                QMetaObject::invokeMethod(f.coordinator.get(), [&] {
                    f.coordinator->keepDictation(AppCoordinator::AfterKeeping::Quit);
                }, Qt::QueuedConnection);
            };
            static QtMessageHandler chained = nullptr;
            chained = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                chained(type, context, message);
                if (QThread::currentThread() == QCoreApplication::instance()->thread() && onMessage) onMessage(message);
            });
            previous = chained;
        }

        ScreenAnswers answers(*f.appState, *f.history, *f.coordinator, f.speech);
        QVERIFY(f.loadModel());
        QTRY_COMPARE_WITH_TIMEOUT(recovered.size(), 1, (hour ? 10 * kTimeoutMs : kTimeoutMs));
        QCOMPARE(recovered.first().first().toInt(), 1);
        QCOMPARE(recovered.first().at(1).toInt(), hour ? 1 : 0);
        QCOMPARE(answers.told.size(), 1);
        QCOMPARE(answers.told.first().first, QStringLiteral("Dictation recovered"));
        QCOMPARE(answers.told.first().second.endsWith(QStringLiteral("Of a dictation longer than an hour, only its first hour was kept.")),
                 hour);
        QCOMPARE(f.history->records().size(), 1);
        const QDateTime at = f.history->records().first().timestamp;
        QVERIFY2(at >= earliest && at <= latest, qPrintable(at.toString(Qt::ISODateWithMs)));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(named), kTimeoutMs);  // removed once the history has it
        QTRY_VERIFY_WITH_TIMEOUT(f.history->savesSettled(), kTimeoutMs);
        // The history's own load takes back what was written.
        const TranscriptionHistoryManager reloaded;
        QCOMPARE(reloaded.records().size(), 1);
        QCOMPARE(reloaded.records().first().timestamp.toSecsSinceEpoch(), at.toSecsSinceEpoch());
        if (kind == QLatin1String("temporary")) {
            QVERIFY(!QFile::exists(temporary));
            QVERIFY(log.contains(QStringLiteral("unfinished file(s) of an interrupted keeping or recording were removed")));
        }
        if (kind == QLatin1String("quit")) {
            QTest::qWait(300);
            QCOMPARE(recovered.size(), 1);
            QCOMPARE(folder.entryList(QDir::Files).size(), 1);  // the second, for a later start
        }
        QVERIFY(!log.contains(QStringLiteral("not recordings of ours")));
    }

    // A kept recording that gives no word (its every word taken by the dictionary, or nothing in
    // it above the silence threshold, which is not recognised at all) is set aside where the user
    // is told it is: never over anything of that name, and never removed as it is set aside,
    // whatever times the names of earlier ones carry (the oldest by the time each was spoken, as
    // the start trusts it, go). One that cannot be set aside is told once, where it stays.
    void keptRecordingWithoutAWordIsSetAside_data()
    {
        QTest::addColumn<bool>("silence");    // else every word is replaced by nothing
        QTest::addColumn<QString>("beside");  // what the folder holds already
        QTest::newRow("every word replaced by nothing") << false << "";
        QTest::newRow("silence") << true << "";
        QTest::newRow("ten set aside under a clock years ahead") << false << "ahead";
        QTest::newRow("an earlier one of the same name") << false << "same name";
        QTest::newRow("a folder of the same name") << false << "folder";
        QTest::newRow("every set-aside name taken") << false << "every name";
    }
    void keptRecordingWithoutAWordIsSetAside()
    {
        QFETCH(bool, silence);
        QFETCH(QString, beside);
        Fixture f(InsertionMode::CopyOnly);
        f.appState->updateSettings([](UserSettings& s) {
            s.dictionary.replacements = {DictionaryEntry{QUuid::createUuid(), QStringLiteral("hello"), QString()},
                                         DictionaryEntry{QUuid::createUuid(), QStringLiteral("world"), QString()}};
        });
        Log::Capture log;
        QSignalSpy recovered(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
        QSignalSpy setAside(f.coordinator.get(), &AppCoordinator::keptDictationUnrecognised);
        QSignalSpy notSetAside(f.coordinator.get(), &AppCoordinator::keptDictationNotSetAside);
        const QDir folder(KeptRecording::folderIn(f.home.dataDirectory()));
        const QDateTime spoken = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const auto written = KeptRecording::write(f.home.dataDirectory(), silence ? TestAudio::silence(2.0) : TestAudio::tone(2.0),
                                                  spoken, QStringLiteral("en"));
        QVERIFY(written);
        const QString path = folder.filePath(*written);
        const QByteArray bytes = TestFiles::read(path);
        const QString stem = QStringLiteral("unrecognised-") + QFileInfo(*written).completeBaseName();
        const auto earlierWritten =
            KeptRecording::write(f.home.filePath(QStringLiteral("elsewhere")), TestAudio::tone(2.2), spoken, QStringLiteral("en"));
        QVERIFY(earlierWritten);
        const QByteArray earlier =
            TestFiles::read(QDir(KeptRecording::folderIn(f.home.filePath(QStringLiteral("elsewhere")))).filePath(*earlierWritten));
        QVERIFY(earlier != bytes);

        // Named by a clock that was years ahead; set aside in the hours after this one was spoken,
        // in the reverse order of their names.
        QStringList ahead;
        for (int i = 0; beside == QLatin1String("ahead") && i < KeptRecording::kMaxSetAside; ++i) {
            const QDateTime named = QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i);
            ahead << folder.filePath(QStringLiteral("unrecognised-dictation-%1-en.wav").arg(named.toMSecsSinceEpoch()));
            QVERIFY(TestFiles::write(ahead.last(), earlier));
            QFile file(ahead.last());
            QVERIFY(file.open(QIODevice::ReadWrite)
                    && file.setFileTime(spoken.addSecs(3600 * (KeptRecording::kMaxSetAside - i)), QFileDevice::FileModificationTime));
        }
        if (beside == QLatin1String("same name")) QVERIFY(TestFiles::write(folder.filePath(stem + QStringLiteral(".wav")), earlier));
        if (beside == QLatin1String("folder")) QVERIFY(folder.mkdir(stem + QStringLiteral(".wav")));
        for (int n = 1; beside == QLatin1String("every name") && n <= KeptRecording::kSetAsideNames; ++n)
            QVERIFY(folder.mkdir(n == 1 ? stem + QStringLiteral(".wav") : QStringLiteral("%1-%2.wav").arg(stem).arg(n)));

        QVERIFY(f.loadModel());
        if (beside == QLatin1String("every name")) {
            QTRY_COMPARE_WITH_TIMEOUT(notSetAside.size(), 1, kTimeoutMs);
            QCOMPARE(notSetAside.first().at(0).toString(), path);
            QVERIFY2(notSetAside.first().at(1).toString().startsWith(*written), qPrintable(notSetAside.first().at(1).toString()));
            QCOMPARE(TestFiles::read(path), bytes);  // where it stays, as it was
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(setAside.size(), 1, kTimeoutMs);
            const bool taken = beside == QLatin1String("same name") || beside == QLatin1String("folder");
            const QString expected = folder.filePath(stem + (taken ? QStringLiteral("-2.wav") : QStringLiteral(".wav")));
            QCOMPARE(setAside.first().first().toString(), expected);
            QCOMPARE(TestFiles::read(expected), bytes);
            QVERIFY(!QFile::exists(path));
            // Out of the next start's way, and not counted as a stranger there.
            int skipped = -1;
            QVERIFY(KeptRecording::readAll(f.home.dataDirectory(), &skipped).empty());
            QCOMPARE(skipped, 0);
        }
        if (beside == QLatin1String("same name")) QCOMPARE(TestFiles::read(folder.filePath(stem + QStringLiteral(".wav"))), earlier);
        if (beside == QLatin1String("folder")) QVERIFY(QFileInfo(folder.filePath(stem + QStringLiteral(".wav"))).isDir());
        if (beside == QLatin1String("ahead")) {
            // The oldest of the others by its file's time goes (the last name), not this one.
            QVERIFY(!QFile::exists(ahead.last()));
            for (const QString& kept : ahead.mid(0, ahead.size() - 1)) QVERIFY2(QFile::exists(kept), qPrintable(kept));
            QCOMPARE(folder.entryList({QStringLiteral("unrecognised-*")}, QDir::Files).size(), KeptRecording::kMaxSetAside);
        }
        if (silence) QVERIFY(!log.contains(QStringLiteral("Starting retranscription")));
        QTest::qWait(300);
        QCOMPARE(setAside.size() + notSetAside.size(), 1);
        QCOMPARE(recovered.size(), 0);
        QVERIFY(f.history->records().isEmpty());
    }

    // A dictation the user starts while a recording kept from an earlier run is being recognised
    // comes first: that recognition stops at once and gives the engine to the dictation's live
    // recognition and final pass, so the dictation's text arrives before the kept one's; then it
    // goes on from the windows it had finished and puts the kept recording's text in the history,
    // dated when it was spoken. Meanwhile the status line says a dictation kept from an earlier run
    // is being recognised, with its progress; it says "Ready" again once that is over. The model
    // has the base model's encoder: a 30 s window takes a while, as the published model's does on
    // a slow machine.
    void dictationComesBeforeTheRecognitionOfAKeptRecording()
    {
        Fixture f(InsertionMode::CopyOnly);
        WhisperModelSpec slow = WhisperModelSpec::base();
        slow.nTextLayer = 1;  // the scripted decoder's shape
        f.replaceModel({" hello", " world"}, slow);
        constexpr double kKeptSeconds = 240.0;
        const qsizetype windows = WindowedRecognition::plan(qsizetype(kKeptSeconds * KeptRecording::kSampleRate)).size();
        const QDateTime spoken = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        QVERIFY(KeptRecording::write(f.home.dataDirectory(), TestAudio::tone(kKeptSeconds), spoken, QStringLiteral("en")));
        Log::Capture log;
        QSignalSpy recovered(f.coordinator.get(), &AppCoordinator::keptDictationsRecognised);
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QVERIFY(f.loadModel());
        const QString recognising = QStringLiteral("Ready. Recognising a dictation kept from an earlier run…");
        QTRY_VERIFY_WITH_TIMEOUT(MenuBarView::statusLine(*f.appState).startsWith(recognising), kTimeoutMs);
        // A window or more done, not all of them.
        QTRY_VERIFY_WITH_TIMEOUT(f.appState->keptRecognitionProgress().value_or(-1) >= 1.0 / double(windows) || !recovered.isEmpty(),
                                 kTimeoutMs);
        QVERIFY2(recovered.isEmpty(), "the kept recording was recognised before the test could press");
        const double before = *f.appState->keptRecognitionProgress();
        QCOMPARE(MenuBarView::statusLine(*f.appState), recognising + QStringLiteral(" %1%").arg(int(before * 100)));

        MicFeeder mic(TestAudio::tone(2.0));
        QVERIFY(mic.isOpen());
        f.coordinator->handleHotkey();
        QCOMPARE(f.status(), PipelineStatus::Kind::Recording);
        QVERIFY(log.contains(QStringLiteral("The recognition of a kept recording gives way to the dictation.")));
        QCOMPARE(MenuBarView::statusLine(*f.appState), L10n::text("status.recording"));
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
        f.coordinator->handleHotkey();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QCOMPARE(recovered.size(), 0);
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY(f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));

        QTRY_COMPARE_WITH_TIMEOUT(recovered.size(), 1, 10 * kTimeoutMs);
        const QRegularExpressionMatch resumed =
            QRegularExpression(QStringLiteral("The recognition of a kept recording goes on after (\\d+) window")).match(log.lines().join(u'\n'));
        QVERIFY2(resumed.hasMatch() && resumed.captured(1).toInt() >= 1, qPrintable(log.lines().join(u'\n').right(3000)));
        QCOMPARE(f.history->records().size(), 2);
        const TranscriptionRecord kept = f.history->records().last();
        QCOMPARE(kept.timestamp, spoken);
        QCOMPARE(kept.text.count(QStringLiteral("world")), windows);
        QCOMPARE(f.appState->keptRecognitionProgress(), std::optional<double>());
        QCOMPARE(MenuBarView::statusLine(*f.appState), L10n::text("status.idle"));
        QTRY_VERIFY_WITH_TIMEOUT(QDir(KeptRecording::folderIn(f.home.dataDirectory())).isEmpty(), kTimeoutMs);
    }

    // Quitting while a recognition runs on the coordinator's engine (a task of it may hold the
    // engine longer than the coordinator): that recognition has ended when the coordinator is gone,
    // so it cannot still compute while the process tears down.
    void goingAwayWaitsForTheRecognitionInFlight()
    {
        Fixture f(InsertionMode::CopyOnly);
        QVERIFY(f.loadModel());
        const std::shared_ptr<WhisperEngine> engine = f.coordinator->whisperEngine();
        auto running = engine->transcribe(TestAudio::tone(300.0), QStringLiteral("en"), std::nullopt);
        f.coordinator.reset();
        QCoreApplication::processEvents();
        QVERIFY(running.isReady());
        const auto result = QCoro::waitFor(running);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, WhisperError::Kind::Aborted);
    }

    // The stop lets go of the microphone at the press, also while the live chunk waits for an
    // engine busy with other work (a file, kept recordings): what live recognition has not
    // covered is recognised from the recording once the engine is free.
    void stopLetsGoOfTheMicrophoneWhileTheEngineIsBusy()
    {
        Fixture f(InsertionMode::CopyOnly);
        QVERIFY(f.loadModel());
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QSignalSpy liveEnded(f.coordinator.get(), &AppCoordinator::liveRecognitionEnded);
        MicFeeder mic(TestAudio::tone(6.0));
        f.coordinator->handleHotkey();
        // Queued ahead of the live chunk due at 4 s, as a file or kept recordings would queue it:
        // a thousand recognitions of a whole window each, tens of seconds of work on this engine.
        CancelFlag busy;
        std::vector<QCoro::Task<Result<QString, WhisperError>>> work;
        QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.WhisperEngine.info=false"));  // a line each
        for (int i = 0; i < 1000; ++i)
            work.push_back(f.coordinator->whisperEngine()->transcribe(TestAudio::tone(0.2), QStringLiteral("en"), std::nullopt,
                                                                      WhisperEngine::AudioContext::Full, busy));
        QLoggingCategory::setFilterRules({});
        const auto endWork = qScopeGuard([&] {
            busy.cancel();
            for (auto& task : work) QCoro::waitFor(task);
        });
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
        QCOMPARE(m_sound->recordingStreams(), 1);

        f.coordinator->handleHotkey();
        QTRY_COMPARE_WITH_TIMEOUT(m_sound->recordingStreams(), 0, kTimeoutMs);
        QVERIFY(!work.back().isReady());
        QCOMPARE(liveEnded.size(), 0);

        busy.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QCOMPARE(f.history->records().size(), 1);
        const QString text = f.history->records().first().text;
        QVERIFY2(text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(text));
    }

    // A sound server that does not answer a capture's start holds nothing up: the press is
    // answered within the start's bound while the window goes on answering, and the dictation
    // stopped just before is completed and kept meanwhile. Nothing is opened once the server
    // answers again, and the next press records.
    void startThatNeverReturnsIsToldWhileTheWindowAnswers()
    {
        Fixture f(InsertionMode::CopyOnly);  // the final pass off: the stop lets the next press start
        QVERIFY(f.loadModel());
        ScreenAnswers answers(*f.appState, *f.history, *f.coordinator, f.speech);
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QVERIFY(f.record(6.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_sound->recordingStreams(), 0, kTimeoutMs);
        const Log::Capture log;

        QVERIFY(m_sound->stall());
        auto resume = qScopeGuard([this] { m_sound->resume(); });
        f.coordinator->handleHotkey();
        QCOMPARE(f.status(), PipelineStatus::Kind::Recording);
        const AppError notAnswering(AppError::Kind::MicrophoneNotAnswering);
        QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), 1, kTimeoutMs);
        QCOMPARE(answers.told.first(), qMakePair(L10n::text("notify.startRefused.title"), notAnswering.errorDescription()));
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::error(notAnswering));
        QVERIFY(log.contains(QStringLiteral("Audio engine start failed: The microphone did not answer within 5 s.")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY(f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));

        resume.dismiss();
        QVERIFY(m_sound->resume());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("after the capture was given up")), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_sound->recordingStreams(), 0, kTimeoutMs);
        f.startCleanAndCancel();
    }

    // The hotkey is held from the start of the set-up: a press while the model is still being
    // downloaded is logged and answered with how far the download is, from before its first byte
    // (0 %), with the percentage the menu shows at that moment; the load goes on.
    void pressDuringTheFirstLoadIsAnswered_data()
    {
        QTest::addColumn<int>("pauseMs");    // the hub's pause before each piece of the model
        QTest::addColumn<int>("pieces");
        QTest::addColumn<bool>("firstByte");  // pressed once bytes have arrived, else before the first
        QTest::newRow("under way") << 200 << 25 << true;
        QTest::newRow("before its first byte") << 4000 << 2 << false;
    }
    void pressDuringTheFirstLoadIsAnswered()
    {
        QFETCH(int, pauseMs);
        QFETCH(int, pieces);
        QFETCH(bool, firstByte);
        Hub hub;
        LocalHttpServer::Response slow;
        slow.body = hub.bytes.toStdString();
        slow.pieceSize = std::size_t(hub.bytes.size() / pieces + 1);
        slow.delayPerPiece = std::chrono::milliseconds(pauseMs);
        hub.server.setResponse("/model.bin", slow);
        Fixture f(InsertionMode::CopyOnly, false, {}, /*withModel=*/false);
        f.coordinator->setModelInfo(hub.info);
        ScreenAnswers answers(*f.appState, *f.history, *f.coordinator, f.speech);
        QStringList menuLines;  // the menu's status line as each answer is given
        QObject::connect(&answers.notifier, &UserNotifier::notified, [&] { menuLines << MenuBarView::statusLine(*f.appState); });
        const Log::Capture log;

        auto setup = f.coordinator->setup();
        if (firstByte) QTRY_VERIFY_WITH_TIMEOUT(f.appState->modelDownloadProgress() > 0, kTimeoutMs);
        else QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Downloading model: tiny-test")), kTimeoutMs);
        QVERIFY(Fixture::pressHotkey());
        QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), 1, kTimeoutMs);
        QVERIFY(log.contains(QStringLiteral("Press refused: the model is loading.")));
        QCOMPARE(answers.told.first().first, L10n::text("notify.startRefused.title"));
        const QRegularExpression downloading(
            QStringLiteral("^The speech recognition model is being downloaded \\((\\d\\d?)% done\\); dictation can start once it is loaded\\.$"));
        const QRegularExpressionMatch said = downloading.match(answers.told.first().second);
        QVERIFY2(said.hasMatch(), qPrintable(answers.told.first().second));
        if (!firstByte) QCOMPARE(said.captured(1), QStringLiteral("0"));
        QCOMPARE(menuLines.first(), QStringLiteral("Downloading the speech model… %1%").arg(said.captured(1)));
        QCOMPARE(f.status(), PipelineStatus::Kind::Loading);

        QCoro::waitFor(setup);
        QVERIFY(f.appState->isModelLoaded());
        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
    }

    // Two loads asked for at once run one after the other, each through its own loading status.
    void modelLoadsTakeTurns()
    {
        Fixture f(InsertionMode::CopyOnly);
        f.watchStatuses();
        QSignalSpy loads(f.coordinator.get(), &AppCoordinator::modelLoadFinished);
        auto first = f.coordinator->loadModel();
        auto second = f.coordinator->loadModel();
        QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, kTimeoutMs);
        QCOMPARE(f.statuses, (QList<PipelineStatus>{PipelineStatus::loading(), PipelineStatus::idle(),
                                                    PipelineStatus::loading(), PipelineStatus::idle()}));
        QVERIFY(f.appState->isModelLoaded());
    }

    // A failed download stays what the status line says, with its cause, also after a press of
    // the hotkey; a retry starts the progress from nothing, reports it, and loads the model.
    void failedDownloadStaysInViewAndCanBeRetried()
    {
        Hub hub;
        hub.fail(404);
        Fixture f(InsertionMode::CopyOnly, false, {}, /*withModel=*/false);
        f.coordinator->setModelInfo(hub.info);
        QCoro::waitFor(f.coordinator->loadModel());
        const AppError failed = AppError::modelUnavailable(
            QStringLiteral("The model could not be downloaded: 127.0.0.1 does not have the file (HTTP 404). Parlanscribe may need an update."));
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::error(failed));
        QVERIFY(!f.appState->isModelLoaded());

        f.coordinator->handleHotkey();
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::error(failed));
        QVERIFY(f.appState->lastError() == failed);

        LocalHttpServer::Response slow;
        slow.body = hub.bytes.toStdString();
        slow.pieceSize = std::size_t(hub.bytes.size() / 8 + 1);
        slow.delayPerPiece = std::chrono::milliseconds(20);
        hub.server.setResponse("/model.bin", slow);
        f.appState->setModelDownloadProgress(0.9);  // where an earlier attempt stopped
        QList<double> progress;
        QObject::connect(f.appState.get(), &AppState::modelDownloadProgressChanged,
                         [&] { progress << f.appState->modelDownloadProgress(); });
        QCoro::waitFor(f.coordinator->loadModel());
        QVERIFY(f.appState->isModelLoaded());
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::idle());
        QVERIFY2(progress.size() >= 3, qPrintable(QString::number(progress.size())));
        QCOMPARE(progress.first(), 0.0);
        QCOMPARE(progress.last(), 1.0);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    }

    // A file in the data folder that cannot be used is named as what it is, never as a missing
    // model: one that fails its check (cut short) while no copy can be fetched, and one that
    // passes it but that whisper.cpp refuses. It stays where it is, and the load can be retried.
    void unusableModelFileIsNamed_data()
    {
        QTest::addColumn<bool>("digestOfTheFile");  // the catalogue's digest is the file's own
        QTest::addColumn<AppError::Kind>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("cut short, hub down") << false << AppError::Kind::ModelUnavailable
                                             << QStringLiteral("The file %1 is damaged or is not the expected model");
        QTest::newRow("checked, but not a model") << true << AppError::Kind::ModelCorrupted
                                                  << QStringLiteral("The model file is damaged: %1");
    }
    void unusableModelFileIsNamed()
    {
        QFETCH(bool, digestOfTheFile);
        QFETCH(AppError::Kind, kind);
        QFETCH(QString, says);
        Hub hub;
        hub.fail(503);
        Fixture f(InsertionMode::CopyOnly, false, {}, /*withModel=*/false);
        const QByteArray present = hub.bytes.left(hub.bytes.size() / 2);
        if (digestOfTheFile) hub.info.expectedSHA256 = QString::fromLatin1(QCryptographicHash::hash(present, QCryptographicHash::Sha256).toHex());
        f.coordinator->setModelInfo(hub.info);
        const QString path = f.modelFile(hub.info);
        QVERIFY(TestFiles::write(path, present));

        QCoro::waitFor(f.coordinator->loadModel());
        QVERIFY(!f.appState->isModelLoaded());
        QCOMPARE(f.status(), PipelineStatus::Kind::Error);
        QCOMPARE(f.appState->lastError()->kind(), kind);
        QVERIFY2(f.appState->statusText().startsWith(says.arg(path)), qPrintable(f.appState->statusText()));
        QCOMPARE(TestFiles::read(path), present);
        QCOMPARE(hub.requests(), digestOfTheFile ? 0 : 1);
    }

    // Retry after a damaged file was reported: the file is checked, a verified copy fetched from
    // the hub and put in its place, and the model loads.
    void retryReplacesADamagedModel()
    {
        Hub hub;
        hub.fail(503);
        Fixture f(InsertionMode::CopyOnly, false, {}, /*withModel=*/false);
        f.coordinator->setModelInfo(hub.info);
        const QString path = f.modelFile(hub.info);
        QVERIFY(TestFiles::write(path, hub.bytes.left(hub.bytes.size() - 4096)));
        QCoro::waitFor(f.coordinator->loadModel());
        QCOMPARE(f.appState->lastError()->kind(), AppError::Kind::ModelUnavailable);

        hub.server.setBody("/model.bin", hub.bytes.toStdString());
        QVERIFY(f.loadModel());
        QCOMPARE(hub.requests(), 2);
        QCOMPARE(TestFiles::read(path), hub.bytes);
        QCOMPARE(QDir(f.home.dataDirectory()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Another client holds the hotkey: the status line and the error say so once the model is
    // loaded, the user is told once, and a start from the menu tries the hotkey again.
    void hotkeyTakenElsewhereShowsAndIsRetriedOnStart()
    {
        X11HotkeyListener other;
        const HotkeyConfig hotkey = UserSettings().hotkey;
        QVERIFY(other.start(HotkeyCombination{hotkey.keyCode, hotkey.modifiers}, [] {}).has_value());
        Fixture f(InsertionMode::CopyOnly);
        QSignalSpy unavailable(f.coordinator.get(), &AppCoordinator::hotkeyUnavailable);

        QCoro::waitFor(f.coordinator->setup());
        QVERIFY(f.appState->isModelLoaded());
        const AppError taken = AppError::hotkeyUnavailable(L10n::text("hotkey.error.alreadyGrabbed"));
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::error(taken));
        QVERIFY(f.appState->lastError() == taken);
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(unavailable.first().first().value<HotkeyError>(), HotkeyError::AlreadyGrabbed);

        f.coordinator->startHotkey();  // a later set-up, same cause: nothing new to say
        QCOMPARE(unavailable.size(), 1);
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::error(taken));

        other.stop();
        MicFeeder mic(TestAudio::silence(0.5));
        f.coordinator->handleHotkey();  // the menu's start
        QCOMPARE(f.status(), PipelineStatus::Kind::Recording);
        QVERIFY(f.coordinator->hotkeyManager().isListening());
        f.coordinator->cancelRecording();
        QTRY_COMPARE(f.appState->pipelineStatus(), PipelineStatus::idle());
    }

    // The application's services loading a model of the published one's shape, pressed every 20 ms
    // from the load's start until the model is set in place, while the end of the load still runs
    // on the GUI thread: every press is answered as made while the model loads, however late the
    // GUI thread takes it up, and none starts or stops a recording afterwards.
    void pressesDuringALoadOfThePublishedShapeStartNothing()
    {
        TempHome home;
        QVERIFY(QDir().mkpath(home.dataDirectory()));
        const QString model = QDir(home.dataDirectory()).filePath(ModelInfo::defaultModel().filename);
        WhisperModelSpec spec = WhisperModelSpec::largeV3Turbo();
        spec.words = {" hello", " world"};
        std::string error;
        QVERIFY2(writeWhisperModel(model.toStdString(), spec, error), error.c_str());
        ModelFileRecord::remember(model, ModelInfo::defaultModel().expectedSHA256);
        AppServices::StoredData stored;
        stored.settings.hasCompletedOnboarding = true;
        const std::unique_ptr<DesktopSession> session = createDesktopSession();
        auto* hotkey = new PressedHotkey;
        AppCoordinator::Managers managers;
        managers.hotkeyManager = std::make_unique<HotkeyManager>(stored.settings.hotkey, std::unique_ptr<HotkeyListener>(hotkey), *session);
        AppServices services(std::move(stored), std::move(managers));
        AppCoordinator& coordinator = services.coordinator();
        QSignalSpy refused(&coordinator, &AppCoordinator::pressWhileModelLoads);
        QSignalSpy loaded(&coordinator, &AppCoordinator::modelLoadFinished);
        // Set as the model is put in place, after what the application hangs on that moment and
        // before the status settles: a press made before it is a press made during the load.
        std::mutex pressing;
        bool inPlace = false;
        QObject::connect(&services.appState(), &AppState::isModelLoadedChanged, [&] {
            const std::lock_guard lock(pressing);
            inPlace = true;
        });
        coordinator.startHotkey();
        auto loading = coordinator.loadModel();
        QCOMPARE(services.appState().pipelineStatus(), PipelineStatus::loading());
        std::atomic<int> presses{0};
        std::thread presser([&] {
            while (true) {
                {
                    const std::lock_guard lock(pressing);
                    if (inPlace) return;
                    hotkey->press();
                }
                ++presses;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 300000);
        presser.join();
        QVERIFY(services.appState().isModelLoaded());
        QVERIFY2(presses.load() >= 10, qPrintable(QString::number(presses.load())));
        QTRY_COMPARE_WITH_TIMEOUT(refused.size(), presses.load(), kTimeoutMs);
        QTest::qWait(500);
        QCOMPARE(refused.size(), presses.load());
        QCOMPARE(services.appState().pipelineStatus(), PipelineStatus::idle());
        QCOMPARE(m_sound->recordingStreams(), 0);
    }

    // The sound server restarted by hand, by an upgrade or after a suspend, however long it was
    // away: the next press connects anew and records.
    void soundServerBackAfterAnyAbsenceRecords_data()
    {
        QTest::addColumn<int>("awayMs");
        QTest::newRow("back after 0.5 s") << 500;
        QTest::newRow("back after 6 s") << 6000;
    }
    void soundServerBackAfterAnyAbsenceRecords()
    {
        QFETCH(int, awayMs);
        Fixture f(InsertionMode::CopyOnly);
        QVERIFY(f.loadModel());
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QVERIFY(f.record(2.0));  // the connection is made
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);

        QVERIFY(m_sound->kill());
        QTest::qWait(awayMs);
        QVERIFY2(m_sound->startAgain(), qPrintable(m_sound->log()));
        QVERIFY(f.record(2.0));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kTimeoutMs);
        QCOMPARE(f.history->records().size(), 2);
        for (const TranscriptionRecord& record : f.history->records())
            QVERIFY2(record.text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(record.text));
    }

    // The server dies under a recording: the recording stops there and what was said until then
    // is recognised and kept; the user is told that the microphone went away, never that nothing
    // was heard. Once the server is back the next press records.
    void soundServerDyingUnderARecordingKeepsWhatWasSaid_data()
    {
        QTest::addColumn<bool>("spoke");
        QTest::newRow("words said before") << true;
        QTest::newRow("nothing said before") << false;
    }
    void soundServerDyingUnderARecordingKeepsWhatWasSaid()
    {
        QFETCH(bool, spoke);
        Fixture f(InsertionMode::CopyOnly);
        QVERIFY(f.loadModel());
        ScreenAnswers answers(*f.appState, *f.history, *f.coordinator, f.speech);
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        {
            MicFeeder mic(spoke ? TestAudio::tone(2.0) : TestAudio::silence(1.0));
            f.coordinator->handleHotkey();
            QCOMPARE(f.status(), PipelineStatus::Kind::Recording);
            QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 20000);
        }
        QCOMPARE(m_sound->recordingStreams(), 1);
        QVERIFY(m_sound->kill());

        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        const AppError gone(AppError::Kind::SoundServerUnavailable);
        QCOMPARE(answers.told, (QList<QPair<QString, QString>>{
            {L10n::text("notify.recordingStopped.title"), gone.errorDescription() + u' ' + L10n::text("notify.recordingStopped.kept")}}));
        QCOMPARE(f.history->records().size(), spoke ? 1 : 0);
        if (spoke) QVERIFY(f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));
        QVERIFY(f.status() != PipelineStatus::Kind::Recording);

        QVERIFY2(m_sound->startAgain(), qPrintable(m_sound->log()));
        f.startCleanAndCancel();
    }

    // The server killed, started again without the chosen microphone (its FIFO left behind), two
    // presses, killed again, then the quit: each press is told at once, nothing of the process
    // aborts, and the quit ends the coordinator cleanly (the process's own end comes with the
    // test program's, with every connection it made).
    void soundServerWithoutItsMicrophoneAnswersEachPressAndQuits()
    {
        Fixture f(InsertionMode::CopyOnly);
        f.coordinator->setAudioDeviceId("test_mic");
        QVERIFY(f.loadModel());
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        {
            ScreenAnswers answers(*f.appState, *f.history, *f.coordinator, f.speech);
            QVERIFY(f.record(2.0));
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);

            QVERIFY(m_sound->kill());
            QVERIFY2(m_sound->startAgain(PrivateSoundServer::Microphone::Missing), qPrintable(m_sound->log()));
            const AppError unavailable(AppError::Kind::MicrophoneUnavailable);
            for (int press = 1; press <= 2; ++press) {
                f.coordinator->handleHotkey();
                QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), press, kTimeoutMs);
                QCOMPARE(answers.told.last(), qMakePair(L10n::text("notify.startRefused.title"), unavailable.errorDescription()));
                QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::error(unavailable));
                QCOMPARE(m_sound->recordingStreams(), 0);
            }
            QVERIFY(m_sound->kill());
        }
        QCoro::waitFor(f.coordinator->keepDictation(AppCoordinator::AfterKeeping::Quit));
        f.coordinator.reset();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY2(m_sound->startAgain(), qPrintable(m_sound->log()));
    }

    // With no microphone the sound server makes the speaker's monitor its default input, which is
    // no microphone either: the start's check, the guide's step and each press say there is none,
    // as with no input at all, in the user's language, and what the speaker plays is never
    // recorded.
    void speakersMonitorIsNoMicrophone()
    {
        Fixture f(InsertionMode::CopyOnly);
        QVERIFY(m_sound->kill());
        QVERIFY2(m_sound->startAgain(PrivateSoundServer::Microphone::Missing), qPrintable(m_sound->log()));
        const auto microphoneBack = qScopeGuard([this] {
            m_sound->kill();
            m_sound->startAgain();
        });
        QCOMPARE(m_sound->defaultSource(), QByteArray("test_speaker.monitor"));
        ScreenAnswers answers(*f.appState, *f.history, *f.coordinator, f.speech);
        const Log::Capture log;
        const AppError unavailable(AppError::Kind::MicrophoneUnavailable);

        QCoro::waitFor(f.coordinator->setup());
        QVERIFY(f.appState->isModelLoaded());
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::error(unavailable));
        QVERIFY(!QCoro::waitFor(f.coordinator->permissionManager().requestMicrophoneAccess()));
        for (int press = 1; press <= 2; ++press) {
            f.coordinator->handleHotkey();
            QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), press, kTimeoutMs);
            QCOMPARE(answers.told.last(), qMakePair(L10n::text("notify.startRefused.title"), unavailable.errorDescription()));
            QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::error(unavailable));
        }
        // Looked up four times, opened never.
        const QStringList refused = log.lines().filter(QStringLiteral("Capture did not start:"));
        QCOMPARE(refused.size(), 4);
        for (const QString& line : refused) QVERIFY2(line.endsWith(QStringLiteral(" is a speaker's monitor, not a microphone")), qPrintable(line));
        QVERIFY(!log.contains(QStringLiteral("Capturing from")));
        QCOMPARE(m_sound->recordingStreams(), 0);
        QVERIFY(f.history->records().isEmpty());
    }

    // Speech the server refuses or cuts ends and is told as the speaker being unavailable, whether
    // the server dies while it speaks, stops answering while it speaks (told once it has taken
    // nothing for the bound), or does not answer when it starts (told within the bound of an
    // opening); once the server answers again, speech plays.
    void soundServerLostUnderSpeechIsTold_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<bool>("whileItSpeaks");
        // First: the process's first speech, whose set-up waits on the server too.
        QTest::newRow("not answering when it starts") << false << false;
        QTest::newRow("killed while it speaks") << true << true;
        QTest::newRow("not answering while it speaks") << false << true;
    }
    void soundServerLostUnderSpeechIsTold()
    {
        QFETCH(bool, killed);
        QFETCH(bool, whileItSpeaks);
        Fixture f(InsertionMode::CopyOnly, false, {}, /*withModel=*/false);
        ScreenAnswers answers(*f.appState, *f.history, *f.coordinator, f.speech);
        const QString text = QStringLiteral("This sentence is read aloud for a good while, one word after the other. ").repeated(8);
        const auto heard = [&f] { return f.speech.highlightRange().has_value(); };
        auto resume = qScopeGuard([this] { m_sound->resume(); });
        if (whileItSpeaks) {
            f.speech.speakWithSystemVoice(text, QStringLiteral("en"), UserSettings());
            QTRY_VERIFY_WITH_TIMEOUT(heard(), kTimeoutMs);
            QCOMPARE(m_sound->playbackStreams(), 1);
            QVERIFY(killed ? m_sound->kill() : m_sound->stall());
        } else {
            QVERIFY(m_sound->stall());
            f.speech.speakWithSystemVoice(text, QStringLiteral("en"), UserSettings());
        }

        QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), 1, kTimeoutMs);
        QCOMPARE(answers.told.first(), qMakePair(L10n::text("notify.speechFailed.title"), L10n::text("notify.speechFailed.body")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.speech.isPlaying(), kTimeoutMs);
        QVERIFY(!heard());

        resume.dismiss();
        QVERIFY2(killed ? m_sound->startAgain() : m_sound->resume(), qPrintable(m_sound->log()));
        f.speech.speakWithSystemVoice(text, QStringLiteral("en"), UserSettings());
        QTRY_VERIFY_WITH_TIMEOUT(heard(), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_sound->playbackStreams(), 1, kTimeoutMs);  // the one given up was closed
        f.speech.stopAll();
        QTRY_COMPARE_WITH_TIMEOUT(m_sound->playbackStreams(), 0, kTimeoutMs);
        QCOMPARE(answers.told.size(), 1);
    }

    // A capture that has failed before its start returns (no such microphone; the sound server gone,
    // as a restart of the sound service leaves it) is told as any failed start, and nothing of its
    // torn-down dictation is used afterwards; the dictation stopped just before is completed and
    // kept. Once the server is back the next press records.
    void captureThatFailsAtOnceIsToldAndHarmsNothing_data()
    {
        QTest::addColumn<bool>("killServer");
        QTest::addColumn<AppError::Kind>("kind");
        QTest::newRow("no such microphone") << false << AppError::Kind::MicrophoneUnavailable;
        QTest::newRow("sound server killed and started again") << true << AppError::Kind::SoundServerUnavailable;
    }
    void captureThatFailsAtOnceIsToldAndHarmsNothing()
    {
        QFETCH(bool, killServer);
        QFETCH(AppError::Kind, kind);
        Fixture f(InsertionMode::CopyOnly);  // the final pass off: the stop lets the next press start
        QVERIFY(f.loadModel());
        ScreenAnswers answers(*f.appState, *f.history, *f.coordinator, f.speech);
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QVERIFY(f.record(6.0));
        const Log::Capture log;
        // The start is held once it has made its capture until the sound server's link has
        // answered, so the answer is in before the start returns, as a server that refuses at once
        // gives it.
        const QMetaObject::Connection hold = QObject::connect(f.appState.get(), &AppState::pipelineStatusChanged, [&] {
            if (f.status() != PipelineStatus::Kind::Recording) return;
            QElapsedTimer held;
            held.start();
            while (!log.contains(QStringLiteral("Capture did not start")) && held.elapsed() < kTimeoutMs) QThread::msleep(10);
        });
        if (killServer) QVERIFY(m_sound->kill());
        else f.coordinator->setAudioDeviceId("no-such-microphone");
        f.coordinator->handleHotkey();
        QObject::disconnect(hold);

        const AppError error(kind);
        QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), 1, kTimeoutMs);
        if (killServer) QVERIFY2(m_sound->startAgain(), qPrintable(m_sound->log()));
        QCOMPARE(answers.told.first(), qMakePair(L10n::text("notify.startRefused.title"), error.errorDescription()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kTimeoutMs);
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::error(error));
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY(f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));

        if (!killServer) f.coordinator->setAudioDeviceId({});
        QCOMPARE(m_sound->recordingStreams(), 0);
        f.startCleanAndCancel();
    }

private:
    std::unique_ptr<PrivateSoundServer> m_sound;
};

QTEST_MAIN(AppCoordinatorTest)
#include "AppCoordinatorTest.moc"
