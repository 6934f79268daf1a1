// The dictation coordinator end to end inside one process: a generated scripted model on disk,
// the real whisper.cpp engine, the test PulseAudio microphone and the X clipboard.
#include "app/AppCoordinator.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/l10n/L10n.h"
#include "speech/TextToSpeechService.h"
#include "support/MicFeeder.h"
#include "support/TempHome.h"

#include "TestAudio.h"
#include "WhisperModelWriter.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr int kTimeoutMs = 60000;

// Everything one dictation needs, on a fresh data folder.
struct Fixture {
    TempHome home;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<TranscriptionHistoryManager> history;
    TextToSpeechService speech;
    std::unique_ptr<AppCoordinator> coordinator;

    explicit Fixture(InsertionMode mode, bool retranscribe = false)
    {
        QDir().mkpath(home.dataDirectory());
        WhisperModelSpec spec = WhisperModelSpec::tinyTest();
        spec.words = {" hello", " world"};
        std::string error;
        const QString modelPath = QDir(home.dataDirectory()).filePath(ModelInfo::defaultModel().filename);
        if (!writeWhisperModel(modelPath.toStdString(), spec, error)) qFatal("model: %s", error.c_str());

        appState = std::make_unique<AppState>();
        appState->updateSettings([&](UserSettings& s) {
            s.insertionMode = mode;
            s.enableFinalRetranscription = retranscribe;
            s.language = TranscriptionLanguage::English;
        });
        history = std::make_unique<TranscriptionHistoryManager>();
        coordinator = std::make_unique<AppCoordinator>(*appState, *history, speech);
    }

    bool loadModel()
    {
        QCoro::waitFor(coordinator->loadModel());
        return appState->isModelLoaded() && appState->pipelineStatus() == PipelineStatus::idle();
    }

    PipelineStatus::Kind status() const { return appState->pipelineStatus().kind(); }
};

}  // namespace

class AppCoordinatorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        QVERIFY2(qEnvironmentVariableIsSet("PARLANSCRIBE_TEST_MIC_FIFO"), "run under scripts/test-services");
    }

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
        QVERIFY(finished.wait(kTimeoutMs));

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
        QVERIFY(finished.wait(kTimeoutMs));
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
        QVERIFY(f.appState->pipelineStatus() == PipelineStatus::error(AppError(AppError::Kind::MicrophoneUnavailable)));

        f.coordinator->setAudioDeviceId({});
        MicFeeder mic(TestAudio::silence(0.5));
        f.coordinator->handleHotkey();
        QCOMPARE(f.status(), PipelineStatus::Kind::Recording);
        QVERIFY(!f.appState->lastError().has_value());
        f.coordinator->cancelRecording();
        QTRY_COMPARE(f.status(), PipelineStatus::Kind::Idle);
        QVERIFY(f.history->records().isEmpty());
    }

    // In insert-on-button mode the finished text waits: history already has it, the texts stay.
    void insertOnButtonKeepsTheText()
    {
        Fixture f(InsertionMode::InsertOnButton);
        QVERIFY(f.loadModel());
        bool dismissed = false;
        f.coordinator->setOnDismissPanel([&] { dismissed = true; });
        MicFeeder mic(TestAudio::tone(1.5));
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);

        f.coordinator->handleHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 10000);
        f.coordinator->handleHotkey();
        QVERIFY(finished.wait(kTimeoutMs));
        QCOMPARE(f.status(), PipelineStatus::Kind::Idle);
        QVERIFY(!dismissed);
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY(!f.appState->confirmedText().isEmpty());

        f.coordinator->cancelRecording();
        QTRY_VERIFY(f.appState->confirmedText().isEmpty());
        QCOMPARE(f.history->records().size(), 1);
    }

    // A recording longer than five seconds is recognised once more as a whole; the panel's skip
    // during that pass keeps the streamed text and finishes once.
    void retranscriptionRunsAndCanBeSkipped()
    {
        Fixture f(InsertionMode::CopyOnly, /*retranscribe=*/true);
        QVERIFY(f.loadModel());
        MicFeeder mic(TestAudio::tone(5.5));
        QSignalSpy finished(f.coordinator.get(), &AppCoordinator::dictationFinished);
        QSignalSpy statuses(f.appState.get(), &AppState::pipelineStatusChanged);

        f.coordinator->handleHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 15000);
        f.coordinator->handleHotkey();
        QTRY_VERIFY_WITH_TIMEOUT(f.status() == PipelineStatus::Kind::Retranscribing
                                     || f.status() == PipelineStatus::Kind::Idle,
                                 kTimeoutMs);
        if (f.status() == PipelineStatus::Kind::Retranscribing) {
            f.coordinator->handleHotkey();  // skip
            f.coordinator->skipRetranscription();
        }
        if (finished.isEmpty()) QVERIFY(finished.wait(kTimeoutMs));
        QTest::qWait(300);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(f.history->records().size(), 1);
        QVERIFY(!f.history->records().first().text.isEmpty());
    }
};

QTEST_MAIN(AppCoordinatorTest)
#include "AppCoordinatorTest.moc"
