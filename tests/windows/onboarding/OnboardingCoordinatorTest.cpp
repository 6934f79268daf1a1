// The first-run guide's steps with the real application state and settings file, the real model
// store downloading from a local hub, the real permission checks (test display and microphone)
// and the real dictation coordinator.
#include "OnboardingFixture.h"

#include "base/L10n.h"
#include "base/Log.h"
#include "support/PrivateSoundServer.h"
#include "support/TestFiles.h"
#include "windows/onboarding/OnboardingCoordinator.h"

#include "WhisperModelWriter.h"

#include <QCoroTask>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(OnboardingStep)
Q_DECLARE_METATYPE(OnboardingStepState::Kind)

namespace {

using Kind = OnboardingStepState::Kind;

void goTo(OnboardingCoordinator& guide, OnboardingStep step)
{
    while (guide.currentStep() != step) guide.advance();
}

}  // namespace

class OnboardingCoordinatorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        QVERIFY2(qEnvironmentVariableIsSet("PARLANSCRIBE_TEST_MIC_FIFO"), "run under scripts/test-services");
        // Made before the first capture connects to one: a test takes its microphone away.
        m_sound = std::make_unique<PrivateSoundServer>();
        QVERIFY2(m_sound->isRunning(), qPrintable(m_sound->log()));
    }

    // Each advance clears the step state before the step changes, in raw-value order; past the
    // last step nothing happens at all.
    void advanceWalksTheStepsInOrder()
    {
        OnboardingFixture f;
        OnboardingCoordinator guide(f.makeAppCoordinator(), *f.appState);
        QList<std::pair<OnboardingStep, Kind>> seen;
        connect(&guide, &OnboardingCoordinator::currentStepChanged, this,
                [&] { seen.append({guide.currentStep(), guide.stepState().kind()}); });
        for (int i = 0; i < 5; ++i) {
            guide.setStepState(OnboardingStepState::failed(QStringLiteral("left behind")));
            guide.advance();
        }
        const QList<std::pair<OnboardingStep, Kind>> expected{
            {OnboardingStep::Microphone, Kind::Idle},      {OnboardingStep::Accessibility, Kind::Idle},
            {OnboardingStep::DownloadModel, Kind::Idle},   {OnboardingStep::TestTranscription, Kind::Idle},
            {OnboardingStep::Complete, Kind::Idle}};
        QCOMPARE(seen, expected);

        guide.setStepState(OnboardingStepState::completed());
        QSignalSpy steps(&guide, &OnboardingCoordinator::currentStepChanged);
        QSignalSpy states(&guide, &OnboardingCoordinator::stepStateChanged);
        guide.advance();
        QCOMPARE(guide.currentStep(), OnboardingStep::Complete);
        QCOMPARE(guide.stepState(), OnboardingStepState::completed());
        QCOMPARE(steps.size() + states.size(), 0);
    }

    // The actions of the steps that ask nothing of the network, on the test display and with the
    // test microphone; a Wayland session leaves the hotkey and paste step waiting, and a sound
    // server whose only input is the speaker's monitor has no microphone.
    void stepActions_data()
    {
        QTest::addColumn<OnboardingStep>("step");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<Kind>("expected");
        QTest::newRow("welcome") << OnboardingStep::Welcome << QByteArray() << true << Kind::Completed;
        QTest::newRow("microphone present") << OnboardingStep::Microphone << QByteArray() << true << Kind::Completed;
        QTest::newRow("only the speaker's monitor") << OnboardingStep::Microphone << QByteArray() << false << Kind::Failed;
        QTest::newRow("X11 with XTest") << OnboardingStep::Accessibility << QByteArray() << true << Kind::Completed;
        QTest::newRow("Wayland session") << OnboardingStep::Accessibility << QByteArray("wayland-0") << true << Kind::InProgress;
        QTest::newRow("test step") << OnboardingStep::TestTranscription << QByteArray() << true << Kind::Completed;
    }
    void stepActions()
    {
        QFETCH(OnboardingStep, step);
        QFETCH(QByteArray, wayland);
        QFETCH(bool, microphone);
        QFETCH(Kind, expected);
        ScopedEnv session("WAYLAND_DISPLAY", wayland);
        if (!microphone) {
            QVERIFY(m_sound->kill());
            QVERIFY2(m_sound->startAgain(PrivateSoundServer::Microphone::Missing), qPrintable(m_sound->log()));
            QCOMPARE(m_sound->defaultSource(), QByteArray("test_speaker.monitor"));
        }
        const auto microphoneBack = qScopeGuard([&] {
            if (!microphone && m_sound->kill()) m_sound->startAgain();
        });
        OnboardingFixture f;
        OnboardingCoordinator guide(f.makeAppCoordinator(), *f.appState);
        goTo(guide, step);
        QCoro::waitFor(guide.performCurrentStep());
        QCOMPARE(guide.stepState().kind(), expected);
        if (expected == Kind::Failed) QCOMPARE(guide.stepState(), OnboardingStepState::failed(L10n::text("onboarding.microphone.denied")));
    }

    // Completion records the flag in the settings file; running it again saves again.
    void completionIsRecordedInTheSettingsFile()
    {
        OnboardingFixture f;
        OnboardingCoordinator guide(f.makeAppCoordinator(), *f.appState);
        goTo(guide, OnboardingStep::Complete);
        QVERIFY(!f.storedSettings().hasCompletedOnboarding);
        QCoro::waitFor(guide.performCurrentStep());
        QCOMPARE(guide.stepState(), OnboardingStepState::completed());
        QVERIFY(f.appState->settings().hasCompletedOnboarding);
        const UserSettings stored = f.storedSettings();
        QVERIFY(stored.hasCompletedOnboarding);
        QVERIFY(stored.language == TranscriptionLanguage::English);  // the whole record was saved

        const QString file = QDir(f.home.dataDirectory()).filePath(QStringLiteral("settings.json"));
        QVERIFY(QFile::remove(file));
        QCoro::waitFor(guide.performCurrentStep());
        QVERIFY(f.storedSettings().hasCompletedOnboarding);
    }

    // The model step always goes through the store: a missing file is downloaded, a verified one
    // kept without a request, a damaged one fetched again (never loaded as it is); a failed
    // transfer fails the step with its reason (the file's, when one was there) and keeps the last
    // progress, and says which file may be put where by hand, and how big it is.
    void modelStep_data()
    {
        QTest::addColumn<QByteArray>("present");  // the file already in the data folder; null: none
        QTest::addColumn<int>("status");          // the hub's answer
        QTest::addColumn<Kind>("expected");
        QTest::addColumn<int>("downloads");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("says");        // how the failure's message begins
        const QByteArray model = OnboardingFixture::scriptedModel();
        const QString refused = QStringLiteral("The file %1 is damaged or is not the expected model");
        QTest::newRow("missing: downloaded") << QByteArray() << 200 << Kind::Completed << 1 << 1.0 << QString();
        QTest::newRow("verified: kept") << model << 200 << Kind::Completed << 0 << 0.0 << QString();
        QTest::newRow("damaged: fetched again") << QByteArray(model.size(), 'x') << 200 << Kind::Completed << 1 << 1.0 << QString();
        QTest::newRow("missing, hub fails") << QByteArray() << 503 << Kind::Failed << 1 << 0.0
                                            << QStringLiteral("The model could not be downloaded: 127.0.0.1 is busy or has a problem "
                                                              "(HTTP 503). Try again in a few minutes.");
        QTest::newRow("damaged, hub fails") << QByteArray("not a model") << 404 << Kind::Failed << 1 << 0.0 << refused;
    }
    void modelStep()
    {
        QFETCH(QByteArray, present);
        QFETCH(int, status);
        QFETCH(Kind, expected);
        QFETCH(int, downloads);
        QFETCH(double, progress);
        QFETCH(QString, says);
        OnboardingFixture f;
        if (!present.isNull()) QVERIFY(TestFiles::write(f.modelFile(), present));
        if (status != 200) {
            LocalHttpServer::Response failure;
            failure.status = status;
            failure.body = "unavailable";
            f.hub.setResponse(OnboardingFixture::kModelPath, failure);
        }
        f.makeAppCoordinator();
        OnboardingCoordinator guide(*f.appCoordinator, *f.appState);
        goTo(guide, OnboardingStep::DownloadModel);

        QCoro::waitFor(guide.performCurrentStep());
        QCOMPARE(guide.stepState().kind(), expected);
        QCOMPARE(f.downloads(), downloads);
        QCOMPARE(guide.downloadProgress(), progress);
        if (expected == Kind::Completed) {
            QVERIFY(f.appState->isModelLoaded());
            QCOMPARE(TestFiles::read(f.modelFile()), f.modelBytes);
        } else {
            QVERIFY(!f.appState->isModelLoaded());
            const QString message = guide.stepState().message();
            QVERIFY2(message.startsWith(says.arg(f.modelFile())), qPrintable(message));
            const QString byHand = QStringLiteral("Without a connection, put ggml-onboarding-test.bin (%1) into %2 by hand")
                                       .arg(f.modelInfo.sizeText(), f.home.dataDirectory());
            QVERIFY2(message.contains(byHand), qPrintable(message));
            if (!present.isNull()) QCOMPARE(TestFiles::read(f.modelFile()), present);
        }
    }

    // A file the guide refused (a working model, but not the expected one) while no copy could
    // be fetched is not loaded on the next start either; the refusal is remembered, so that start
    // does not hash the file again.
    void aFileTheGuideRefusedIsNotLoadedOnTheNextStart()
    {
        OnboardingFixture f;
        WhisperModelSpec spec = WhisperModelSpec::tinyTest();
        spec.words = {" another", " model"};
        std::string error;
        QVERIFY2(writeWhisperModel(f.modelFile().toStdString(), spec, error), error.c_str());
        LocalHttpServer::Response unavailable;
        unavailable.status = 503;
        f.hub.setResponse(OnboardingFixture::kModelPath, unavailable);
        f.makeAppCoordinator();
        {
            OnboardingCoordinator guide(*f.appCoordinator, *f.appState);
            goTo(guide, OnboardingStep::DownloadModel);
            QCoro::waitFor(guide.performCurrentStep());
            QCOMPARE(guide.stepState().kind(), Kind::Failed);
        }

        f.appCoordinator.reset();
        AppCoordinator next(*f.appState, *f.history, *f.speech, f.recognitionModel, *f.session);
        next.setModelInfo(f.modelInfo);
        Log::Capture log;
        QCoro::waitFor(next.loadModel());
        QVERIFY(!f.appState->isModelLoaded());
        QCOMPARE(f.appState->lastError()->kind(), AppError::Kind::ModelUnavailable);
        QVERIFY2(f.appState->statusText().startsWith(QStringLiteral("The file %1 is damaged").arg(f.modelFile())),
                 qPrintable(f.appState->statusText()));
        QVERIFY(!log.contains(QStringLiteral("Checking the model file")));
        QCOMPARE(f.downloads(), 2);
    }

    // A file that passes its digest but does not load fails the step with the reason the
    // dictation coordinator recorded, instead of offering the same button again without a word.
    void aModelThatDoesNotLoadSaysWhy()
    {
        OnboardingFixture f(QByteArray(4096, 'x'));
        f.makeAppCoordinator();
        OnboardingCoordinator guide(*f.appCoordinator, *f.appState);
        goTo(guide, OnboardingStep::DownloadModel);
        QCoro::waitFor(guide.performCurrentStep());
        QVERIFY(!f.appState->isModelLoaded());
        QVERIFY(f.appState->lastError().has_value());
        QCOMPARE(guide.stepState(), OnboardingStepState::failed(f.appState->lastError()->errorDescription()));
    }

    // Stopping the test dictation, or leaving its step, while nothing records starts no stop of
    // dictation.
    void stopWhileNothingRecords()
    {
        OnboardingFixture f;
        AppCoordinator& dictation = f.makeAppCoordinator();
        OnboardingCoordinator guide(dictation, *f.appState);
        QSignalSpy stops(&dictation, &AppCoordinator::liveRecognitionEnded);
        goTo(guide, OnboardingStep::TestTranscription);
        guide.stopTestRecording();
        guide.advance();
        QCOMPARE(guide.currentStep(), OnboardingStep::Complete);
        QCOMPARE(stops.count(), 0);
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::idle());
        QVERIFY(!f.appState->lastError().has_value());
    }

    // The test toggle acts as the hotkey: while the model loads it starts nothing, and the press
    // is answered. (A text being pasted holds no press back: the next dictation starts.)
    void toggleIgnoresBusyStatuses()
    {
        OnboardingFixture f;
        f.makeAppCoordinator();
        OnboardingCoordinator guide(*f.appCoordinator, *f.appState);
        QSignalSpy refused(f.appCoordinator.get(), &AppCoordinator::pressWhileModelLoads);
        f.appState->setPipelineStatus(PipelineStatus::loading());
        guide.toggleTestRecording();
        QCOMPARE(f.appState->pipelineStatus(), PipelineStatus::loading());
        QVERIFY(!f.appState->lastError().has_value());
        QCOMPARE(refused.count(), 1);
    }

    // An outcome that arrives after the guide has moved on does not land on the next step.
    void aLateOutcomeIsDropped()
    {
        OnboardingFixture f;
        LocalHttpServer::Response slow;
        slow.body = f.modelBytes.toStdString();
        slow.pieceSize = 16 * 1024;
        slow.delayPerPiece = std::chrono::milliseconds(20);
        f.hub.setResponse(OnboardingFixture::kModelPath, slow);
        f.makeAppCoordinator();
        OnboardingCoordinator guide(*f.appCoordinator, *f.appState);
        goTo(guide, OnboardingStep::DownloadModel);
        auto step = guide.performCurrentStep();
        QCOMPARE(guide.stepState(), OnboardingStepState::inProgress());
        guide.advance();
        QCoro::waitFor(std::move(step));
        QCOMPARE(guide.currentStep(), OnboardingStep::TestTranscription);
        QCOMPARE(guide.stepState(), OnboardingStepState::idle());
        QVERIFY(QFile::exists(f.modelFile()));
    }

private:
    std::unique_ptr<PrivateSoundServer> m_sound;
};

QTEST_MAIN(OnboardingCoordinatorTest)
#include "OnboardingCoordinatorTest.moc"
