// The first-run guide end to end inside one process, as a new user goes through it: the model is
// downloaded from a local hub and loaded by the real dictation coordinator, the test dictation
// records the test microphone and is recognised by whisper.cpp with the scripted model, and the
// finish records the guide as done.
#include "OnboardingFixture.h"

#include "base/L10n.h"
#include "support/MicFeeder.h"
#include "support/ScreenAnswers.h"
#include "support/TestFiles.h"
#include "windows/onboarding/OnboardingCoordinator.h"
#include "windows/onboarding/OnboardingWindow.h"
#include "windows/onboarding/StepSymbol.h"

#include "TestAudio.h"

#include <QCoroTask>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(PipelineStatus)
Q_DECLARE_METATYPE(OnboardingFixture::FileOnDisk)

namespace {

constexpr int kTimeoutMs = 60000;

using FileOnDisk = OnboardingFixture::FileOnDisk;

struct Guide {
    OnboardingFixture f;
    int finished = 0;
    std::unique_ptr<QWidget> window;

    // `file`: what the data folder holds under the model's name before the guide opens;
    // `checked`: with the record of its check.
    explicit Guide(FileOnDisk file = FileOnDisk::None, bool checked = false)
    {
        f.putModelFile(file, checked);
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
    // it, load the checked file it found already there, check a file not checked yet, replace a
    // file that is not the model (another size, or one whose check failed), load the file (its bar
    // only busy), or go on downloading it (from before its first byte). The step's button then does
    // what was said: a checked model loads without a request to the hub; a file found damaged is
    // replaced by a download, which the step shows as one from its start to its end.
    void aPressBeforeTheGuideIsFinishedSaysWhatIsMissing_data()
    {
        QTest::addColumn<FileOnDisk>("file");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<PipelineStatus>("status");
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("told");  // the catalogue key: %1 the hotkey, %2 the percentage or the model's size
        QTest::addColumn<int>("downloads");  // by the step's button; -1: not pressed
        const PipelineStatus idle = PipelineStatus::idle();
        const PipelineStatus loading = PipelineStatus::loading();
        const FileOnDisk none = FileOnDisk::None;
        QTest::newRow("no model yet") << none << false << idle << false << 0.0 << false << "notify.guideUnfinished.noModel" << -1;
        QTest::newRow("a checked model on disk, not loaded yet") << FileOnDisk::Model << true << idle << false << 0.0 << false
                                                                 << "notify.guideUnfinished.onDisk" << 0;
        QTest::newRow("a model on disk, not checked yet") << FileOnDisk::Model << false << idle << false << 0.0 << false
                                                          << "notify.guideUnfinished.unchecked" << 0;
        QTest::newRow("a damaged model of the right size") << FileOnDisk::DamagedModel << false << idle << false << 0.0 << false
                                                           << "notify.guideUnfinished.unchecked" << 1;
        QTest::newRow("a file of another size") << FileOnDisk::Half << false << idle << false << 0.0 << false
                                                << "notify.guideUnfinished.damaged" << 1;
        QTest::newRow("an empty file") << FileOnDisk::Empty << false << idle << false << 0.0 << false
                                       << "notify.guideUnfinished.damaged" << 1;
        QTest::newRow("a model on disk loading") << none << false << loading << false << 0.0 << false
                                                 << "notify.guideUnfinished.loading" << -1;
        QTest::newRow("downloading") << none << false << loading << true << 0.42 << false << "notify.guideUnfinished.downloading"
                                     << -1;
        QTest::newRow("downloading, before its first byte") << none << false << loading << true << 0.0 << false
                                                            << "notify.guideUnfinished.downloading" << -1;
        QTest::newRow("loaded") << none << false << idle << false << 0.0 << true << "notify.guideUnfinished.body" << -1;
    }
    void aPressBeforeTheGuideIsFinishedSaysWhatIsMissing()
    {
        QFETCH(FileOnDisk, file);
        QFETCH(bool, checked);
        QFETCH(PipelineStatus, status);
        QFETCH(bool, downloading);
        QFETCH(double, progress);
        QFETCH(bool, loaded);
        QFETCH(QString, told);
        QFETCH(int, downloads);
        Guide g(file, checked);
        AppCoordinator& app = *g.f.appCoordinator;
        ScreenAnswers answers(*g.f.appState, *g.f.history, app, *g.f.speech);
        app.startHotkey();
        QVERIFY(app.hotkeyManager().isListening());
        // The guide's look at the disk, off the GUI thread, is back.
        QTRY_VERIFY_WITH_TIMEOUT(file == FileOnDisk::None || g.f.appState->modelFileState() != ModelFileState::Missing, 10000);
        while (g.coordinator()->currentStep() != OnboardingStep::DownloadModel) g.coordinator()->advance();
        g.f.appState->setModelLoaded(loaded);
        g.f.appState->setPipelineStatus(status);
        g.f.appState->setModelDownloading(downloading);
        g.f.appState->setModelDownloadProgress(progress);

        QVERIFY(pressHotkey());
        QTRY_COMPARE_WITH_TIMEOUT(answers.told.size(), 1, 10000);
        const QByteArray key = told.toLatin1();
        const QString combination = app.hotkeyManager().combinationText();
        const QString second = downloading ? QString::number(int(progress * 100)) : g.f.modelInfo.sizeText();
        QCOMPARE(answers.told.first().second, L10n::format(key.constData(), combination, second));
        QCOMPARE(g.status(), status.kind());
        if (downloads < 0) return;

        // The step's button does what was said. The hub sends the model slowly, so the step is
        // seen while a download runs.
        LocalHttpServer::Response slow;
        slow.body = g.f.modelBytes.toStdString();
        slow.pieceSize = 64 * 1024;
        slow.delayPerPiece = std::chrono::milliseconds(20);
        g.f.hub.setResponse(OnboardingFixture::kModelPath, slow);
        auto* size = g.window->findChild<QLabel*>(QStringLiteral("downloadModelSize"));
        const QString downloadLine = QStringLiteral("About %1, downloaded once and checked").arg(g.f.modelInfo.sizeText());
        QVERIFY(g.click("downloadButton"));
        if (downloads > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(g.f.appState->isModelDownloading(), kTimeoutMs);
            QCOMPARE(size->text(), downloadLine);
            QVERIFY(g.shown("downloadPercent"));
            QCOMPARE(g.window->findChild<StepSymbol*>(QStringLiteral("downloadStepSymbol"))->shape(), StepSymbol::Shape::ArrowDownCircle);
        }
        QTRY_VERIFY_WITH_TIMEOUT(g.shown("downloadNextButton"), kTimeoutMs);
        QVERIFY(g.f.appState->isModelLoaded());
        QCOMPARE(g.f.downloads(), downloads);
        QTRY_COMPARE_WITH_TIMEOUT(g.f.appState->modelFileState(), ModelFileState::Verified, 10000);
        QCOMPARE(size->text(), QStringLiteral("On this computer (%1), checked and loaded").arg(g.f.modelInfo.sizeText()));
        QCOMPARE(TestFiles::read(g.f.modelFile()), g.f.modelBytes);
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
