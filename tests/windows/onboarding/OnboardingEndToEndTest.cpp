// The first-run guide end to end inside one process, as a new user goes through it: the model is
// downloaded from a local hub and loaded by the real dictation coordinator, the test dictation
// records the test microphone and is recognised by whisper.cpp with the scripted model, and the
// finish records the guide as done.
#include "OnboardingFixture.h"

#include "base/L10n.h"
#include "dictation/ModelFileRecord.h"
#include "support/MicFeeder.h"
#include "support/ScreenAnswers.h"
#include "support/TestFiles.h"
#include "windows/onboarding/OnboardingCoordinator.h"
#include "windows/onboarding/OnboardingWindow.h"

#include "TestAudio.h"

#include <QCoroTask>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(PipelineStatus)

namespace {

constexpr int kTimeoutMs = 60000;

struct Guide {
    OnboardingFixture f;
    int finished = 0;
    std::unique_ptr<QWidget> window;

    // `modelOnDisk`: the data folder holds the checked model before the guide opens (kept from an
    // earlier install, or copied by hand).
    explicit Guide(bool modelOnDisk = false)
    {
        if (modelOnDisk) {
            TestFiles::write(f.modelFile(), f.modelBytes);
            ModelFileRecord::remember(f.modelFile(), f.modelInfo.expectedSHA256);
        }
        AppCoordinator& app = f.makeAppCoordinator();
        window.reset(createOnboardingWindow(*f.appState, app, [this] { ++finished; }));
        window->show();
    }
    OnboardingCoordinator* coordinator() const { return window->findChild<OnboardingCoordinator*>(); }
    bool shown(const char* name) const
    {
        auto* widget = window->findChild<QWidget*>(QLatin1String(name));
        return widget && widget->isVisibleTo(window.get());
    }
    bool click(const char* name)
    {
        auto* button = window->findChild<QPushButton*>(QLatin1String(name));
        if (!button || !button->isVisibleTo(window.get()) || !button->isEnabled()) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    PipelineStatus::Kind status() const { return f.appState->pipelineStatus().kind(); }
};

// The default hotkey, pressed through XTest as the user's keyboard would.
bool pressHotkey()
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")}) == 0;
}

}  // namespace

class OnboardingEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        L10n::install(QLocale(QLocale::English));
        QVERIFY2(qEnvironmentVariableIsSet("PARLANSCRIBE_TEST_MIC_FIFO"), "run under scripts/test-services");
    }

    // Every step by its buttons. The way on from the test step is pressed while the dictation
    // still records: leaving stops it, and its text is finished as any dictation's is.
    void aNewUserGoesThroughTheGuide()
    {
        Guide g;
        QVERIFY(g.click("welcomeButton"));
        QVERIFY(g.click("microphoneButton"));
        QTRY_VERIFY(g.shown("microphoneGranted"));
        QVERIFY(g.click("microphoneNextButton"));
        QTRY_VERIFY_WITH_TIMEOUT(g.shown("accessibilityGranted"), 5000);
        QVERIFY(g.click("accessibilityNextButton"));

        QVERIFY(g.click("downloadButton"));
        QVERIFY(!g.shown("downloadButton"));
        QTRY_VERIFY_WITH_TIMEOUT(g.shown("downloadNextButton"), kTimeoutMs);
        QCOMPARE(g.f.downloads(), 1);
        QVERIFY(g.f.appState->isModelLoaded());
        QCOMPARE(g.coordinator()->downloadProgress(), 1.0);
        QVERIFY(g.click("downloadNextButton"));

        // Far more sound than the test needs: the capture must end because the step was left.
        MicFeeder mic(TestAudio::tone(30.0));
        QVERIFY(mic.isOpen());
        QSignalSpy dictations(g.f.appCoordinator.get(), &AppCoordinator::dictationFinished);
        QSignalSpy captureStopped(g.f.appCoordinator.get(), &AppCoordinator::captureStopped);
        QVERIFY(g.click("testToggleButton"));
        QVERIFY(g.f.appState->isActive());
        // The first live chunk brings the text, and with it the way on.
        QTRY_VERIFY_WITH_TIMEOUT(g.shown("testFinishButton"), kTimeoutMs);
        const QString live = g.window->findChild<QLabel*>(QStringLiteral("testTranscription"))->text();
        QVERIFY2(live.contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(live));
        QVERIFY(g.f.appState->isActive());

        QVERIFY(g.click("testFinishButton"));
        QCOMPARE(g.coordinator()->currentStep(), OnboardingStep::Complete);
        QVERIFY(captureStopped.size() == 1 || captureStopped.wait(kTimeoutMs));
        QVERIFY(!mic.finished());
        QVERIFY(dictations.size() == 1 || dictations.wait(kTimeoutMs));
        QCOMPARE(g.status(), PipelineStatus::Kind::Idle);
        QCOMPARE(g.f.history->records().size(), 1);
        QVERIFY(g.f.history->records().first().text.contains(QStringLiteral("ello world"), Qt::CaseInsensitive));

        QVERIFY(g.click("completeButton"));
        QTRY_COMPARE(g.finished, 1);
        QVERIFY(!g.window->isVisible());
        QVERIFY(g.f.storedSettings().hasCompletedOnboarding);
    }

    // Until the guide is finished the hotkey starts no dictation of its own: on the test step it
    // starts and stops the test dictation; on another step, or with the guide closed, it only
    // says what is missing, even with the model loaded.
    void theHotkeyDrivesOnlyTheTestStep()
    {
        Guide g;
        AppCoordinator& app = *g.f.appCoordinator;
        QCoro::waitFor(app.loadModel());
        QVERIFY(g.f.appState->isModelLoaded());
        app.startHotkey();
        QVERIFY(app.hotkeyManager().isListening());
        QSignalSpy awaits(&app, &AppCoordinator::hotkeyAwaitsGuide);
        QSignalSpy dictations(&app, &AppCoordinator::dictationFinished);

        QVERIFY(pressHotkey());
        QTRY_COMPARE_WITH_TIMEOUT(awaits.size(), 1, 10000);
        QCOMPARE(g.status(), PipelineStatus::Kind::Idle);
        QCOMPARE(g.coordinator()->currentStep(), OnboardingStep::Welcome);

        while (g.coordinator()->currentStep() != OnboardingStep::TestTranscription) g.coordinator()->advance();
        MicFeeder mic(TestAudio::tone(30.0));
        QVERIFY(mic.isOpen());
        QVERIFY(pressHotkey());
        QTRY_COMPARE_WITH_TIMEOUT(g.status(), PipelineStatus::Kind::Recording, 10000);
        QTest::qWait(1000);
        QVERIFY(pressHotkey());
        QVERIFY(dictations.size() == 1 || dictations.wait(kTimeoutMs));
        QCOMPARE(awaits.size(), 1);

        g.window->close();
        QVERIFY(pressHotkey());
        QTRY_COMPARE_WITH_TIMEOUT(awaits.size(), 2, 10000);
        QCOMPARE(app.guideView(), DictationControl::GuideView::Closed);
        QVERIFY(!g.f.appState->isActive());
        QCOMPARE(dictations.size(), 1);
    }

    // A press away from the test step says what the guide still has to do with the model: fetch
    // it, load the file it found already there, load the file (its bar only busy), or go on
    // downloading it (from before its first byte). A model found on disk is offered to be loaded,
    // not downloaded, and is: without a request to the hub.
    void aPressBeforeTheGuideIsFinishedSaysWhatIsMissing_data()
    {
        QTest::addColumn<bool>("onDisk");
        QTest::addColumn<PipelineStatus>("status");
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("told");  // the catalogue key: %1 the hotkey, %2 the percentage
        const PipelineStatus idle = PipelineStatus::idle();
        const PipelineStatus loading = PipelineStatus::loading();
        QTest::newRow("no model yet") << false << idle << false << 0.0 << false << "notify.guideUnfinished.noModel";
        QTest::newRow("a model on disk, not loaded yet") << true << idle << false << 0.0 << false << "notify.guideUnfinished.onDisk";
        QTest::newRow("a model on disk loading") << false << loading << false << 0.0 << false << "notify.guideUnfinished.loading";
        QTest::newRow("downloading") << false << loading << true << 0.42 << false << "notify.guideUnfinished.downloading";
        QTest::newRow("downloading, before its first byte") << false << loading << true << 0.0 << false
                                                            << "notify.guideUnfinished.downloading";
        QTest::newRow("loaded") << false << idle << false << 0.0 << true << "notify.guideUnfinished.body";
    }
    void aPressBeforeTheGuideIsFinishedSaysWhatIsMissing()
    {
        QFETCH(bool, onDisk);
        QFETCH(PipelineStatus, status);
        QFETCH(bool, downloading);
        QFETCH(double, progress);
        QFETCH(bool, loaded);
        QFETCH(QString, told);
        Guide g(onDisk);
        AppCoordinator& app = *g.f.appCoordinator;
        ScreenAnswers answers(*g.f.appState, *g.f.history, app, *g.f.speech);
        app.startHotkey();
        QVERIFY(app.hotkeyManager().isListening());
        // The guide's look at the disk, off the GUI thread, is back.
        QTRY_COMPARE_WITH_TIMEOUT(g.f.appState->isModelOnDisk(), onDisk, 10000);
        while (g.coordinator()->currentStep() != OnboardingStep::DownloadModel) g.coordinator()->advance();
        g.f.appState->setModelLoaded(loaded);
        g.f.appState->setPipelineStatus(status);
        g.f.appState->setModelDownloading(downloading);
        g.f.appState->setModelDownloadProgress(progress);

        QVERIFY(pressHotkey());
        QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), 1, 10000);
        const QByteArray key = told.toLatin1();
        const QString combination = app.hotkeyManager().combinationText();
        QCOMPARE(answers.told.first().second, downloading ? L10n::format(key.constData(), combination, QString::number(int(progress * 100)))
                                                          : L10n::format(key.constData(), combination));
        QCOMPARE(g.status(), status.kind());
        if (!onDisk) return;

        // The step says what its button costs, and the button loads the file as it is.
        auto* size = g.window->findChild<QLabel*>(QStringLiteral("downloadModelSize"));
        QVERIFY2(size->text().startsWith(QStringLiteral("Already on this computer")), qPrintable(size->text()));
        QCOMPARE(g.window->findChild<QPushButton*>(QStringLiteral("downloadButton"))->text(), QStringLiteral("Load"));
        QVERIFY(g.click("downloadButton"));
        QTRY_VERIFY_WITH_TIMEOUT(g.shown("downloadNextButton"), kTimeoutMs);
        QVERIFY(g.f.appState->isModelLoaded());
        QCOMPARE(g.f.downloads(), 0);
    }

    // Closing the window during the test dictation stops it: the microphone is not left open
    // without a Stop button in view. Nothing is recorded as done.
    void closingDuringTheTestStopsTheDictation()
    {
        Guide g;
        QCoro::waitFor(g.f.appCoordinator->loadModel());
        QVERIFY(g.f.appState->isModelLoaded());
        while (g.coordinator()->currentStep() != OnboardingStep::TestTranscription) g.coordinator()->advance();

        MicFeeder mic(TestAudio::tone(30.0));
        QSignalSpy dictations(g.f.appCoordinator.get(), &AppCoordinator::dictationFinished);
        QSignalSpy captureStopped(g.f.appCoordinator.get(), &AppCoordinator::captureStopped);
        QVERIFY(g.click("testToggleButton"));
        QCOMPARE(g.status(), PipelineStatus::Kind::Recording);
        QTest::qWait(1000);
        g.window->close();
        QVERIFY(captureStopped.size() == 1 || captureStopped.wait(kTimeoutMs));
        QVERIFY(!mic.finished());
        QVERIFY(dictations.size() == 1 || dictations.wait(kTimeoutMs));
        QVERIFY(!g.f.appState->isActive());
        QCOMPARE(g.finished, 0);
        QVERIFY(!g.f.storedSettings().hasCompletedOnboarding);
    }
};

QTEST_MAIN(OnboardingEndToEndTest)
#include "OnboardingEndToEndTest.moc"
