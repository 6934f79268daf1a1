// The onboarding window driven by object names, as a user would click through it, over the real
// guide, dictation coordinator, application state and settings file (dictating itself is in the end
// to end test).
#include "OnboardingFixture.h"

#include "base/L10n.h"
#include "dictation/ModelManager.h"
#include "dictation/ModelManagerError.h"
#include "model/AppError.h"
#include "windows/onboarding/DownloadModelStepView.h"
#include "windows/onboarding/OnboardingCoordinator.h"
#include "windows/onboarding/OnboardingProgressBar.h"
#include "windows/onboarding/OnboardingView.h"
#include "windows/onboarding/StepSymbol.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

Q_DECLARE_METATYPE(OnboardingStep)
Q_DECLARE_METATYPE(OnboardingStepState)
Q_DECLARE_METATYPE(OnboardingFixture::FileOnDisk)
Q_DECLARE_METATYPE(ModelFileState)

namespace {

using Accent = OnboardingStyle::Accent;

using FileOnDisk = OnboardingFixture::FileOnDisk;

struct Window {
    OnboardingFixture f;
    AppCoordinator& dictation = f.makeAppCoordinator();
    bool filePut;  // before the guide, which looks for it as it opens
    OnboardingCoordinator guide{dictation, *f.appState};
    int completions = 0;
    OnboardingView view{guide, [this] { ++completions; }};

    explicit Window(FileOnDisk file = FileOnDisk::None, bool checked = false) : filePut((f.putModelFile(file, checked), true))
    {
        view.show();
    }

    void goTo(OnboardingStep step)
    {
        while (guide.currentStep() != step) guide.advance();
    }
    template <typename T = QWidget>
    T* find(const char* name) const
    {
        return view.findChild<T*>(QLatin1String(name));
    }
    // Whether the named widget is shown (false when it does not exist).
    bool shown(const char* name) const
    {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(&view);
    }
    bool click(const char* name)
    {
        auto* button = find<QPushButton>(name);
        if (!button || !button->isVisibleTo(&view) || !button->isEnabled()) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    QString text(const char* name) const
    {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<missing>");
    }
};

}  // namespace

class OnboardingViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Texts and the numbers in them (model sizes) in English, whatever the desktop's locale.
        QLocale::setDefault(QLocale(QLocale::English));
        L10n::install(QLocale(QLocale::English));
    }

    // Done steps are green, the current one blue, those ahead faint; completion has no dot of
    // its own, so all five are green there.
    void dotsFollowTheStep_data()
    {
        QTest::addColumn<OnboardingStep>("step");
        QTest::addColumn<QList<Accent>>("dots");
        const Accent g = Accent::Green, b = Accent::Blue, x = Accent::Gray;
        QTest::newRow("welcome") << OnboardingStep::Welcome << QList<Accent>{b, x, x, x, x};
        QTest::newRow("accessibility") << OnboardingStep::Accessibility << QList<Accent>{g, g, b, x, x};
        QTest::newRow("test") << OnboardingStep::TestTranscription << QList<Accent>{g, g, g, g, b};
        QTest::newRow("complete") << OnboardingStep::Complete << QList<Accent>{g, g, g, g, g};
    }
    void dotsFollowTheStep()
    {
        QFETCH(OnboardingStep, step);
        QFETCH(QList<Accent>, dots);
        Window w;
        w.goTo(step);
        QList<Accent> shown;
        for (int i = 0; i < OnboardingProgressBar::kDotCount; ++i) shown << w.view.progressBar()->dotAccent(i);
        QCOMPARE(shown, dots);
    }

    // The microphone screen in each state: the check button (disabled while it runs), the red
    // reason after a failure, and the green row with Next once it passed.
    void microphoneScreen_data()
    {
        QTest::addColumn<OnboardingStepState>("state");
        QTest::addColumn<bool>("requestShown");
        QTest::addColumn<bool>("requestEnabled");
        QTest::addColumn<bool>("failureShown");
        QTest::addColumn<bool>("nextShown");
        QTest::newRow("idle") << OnboardingStepState::idle() << true << true << false << false;
        QTest::newRow("checking") << OnboardingStepState::inProgress() << true << false << false << false;
        QTest::newRow("failed") << OnboardingStepState::failed(QStringLiteral("No microphone")) << true << true << true << false;
        QTest::newRow("granted") << OnboardingStepState::completed() << false << false << false << true;
    }
    void microphoneScreen()
    {
        QFETCH(OnboardingStepState, state);
        QFETCH(bool, requestShown);
        QFETCH(bool, requestEnabled);
        QFETCH(bool, failureShown);
        QFETCH(bool, nextShown);
        Window w;
        QVERIFY(w.click("welcomeButton"));
        QCOMPARE(w.guide.currentStep(), OnboardingStep::Microphone);
        w.guide.setStepState(state);
        QCOMPARE(w.shown("microphoneButton"), requestShown);
        if (requestShown) QCOMPARE(w.find("microphoneButton")->isEnabled(), requestEnabled);
        QCOMPARE(w.shown("microphoneFailure"), failureShown);
        if (failureShown) QCOMPARE(w.text("microphoneFailureText"), state.message());
        QCOMPARE(w.shown("microphoneGranted"), nextShown);
        QCOMPARE(w.click("microphoneNextButton"), nextShown);
        QCOMPARE(w.guide.currentStep(), nextShown ? OnboardingStep::Accessibility : OnboardingStep::Microphone);
    }

    // The check button runs the step against the test microphone.
    void microphoneCheckRuns()
    {
        Window w;
        w.goTo(OnboardingStep::Microphone);
        QVERIFY(w.click("microphoneButton"));
        QTRY_VERIFY(w.shown("microphoneGranted"));
        QVERIFY(w.click("microphoneNextButton"));
        QCOMPARE(w.guide.currentStep(), OnboardingStep::Accessibility);
    }

    // On the test display (X11 with XTest) the screen finds the hotkey and paste available about
    // a second after it is shown, without a click; the green row stays when the check later fails.
    void accessibilityIsFoundByPolling()
    {
        ScopedEnv x11("WAYLAND_DISPLAY", QByteArray());
        Window w;
        w.goTo(OnboardingStep::Accessibility);
        QVERIFY(w.shown("accessibilityChecking"));
        QVERIFY(!w.shown("accessibilityGranted"));
        QTRY_VERIFY_WITH_TIMEOUT(w.shown("accessibilityGranted"), 3000);
        QCOMPARE(w.guide.stepState(), OnboardingStepState::completed());

        ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        QTest::qWait(2 * 1000 + 200);
        QVERIFY(w.shown("accessibilityGranted"));
        QVERIFY(w.click("accessibilityNextButton"));
        QCOMPARE(w.guide.currentStep(), OnboardingStep::DownloadModel);
    }

    // The guide can be gone through with the keyboard alone: after each press the button that
    // goes on has the focus, on a new screen and when a screen's own check has passed.
    void keyboardGoesOnWithTheMainButton()
    {
        ScopedEnv x11("WAYLAND_DISPLAY", QByteArray());
        Window w;
        w.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.view));
        const auto focused = [] {
            QWidget* widget = QApplication::focusWidget();
            return widget ? widget->objectName() : QStringLiteral("<none>");
        };
        const auto press = [](Qt::Key key) {
            if (QWidget* widget = QApplication::focusWidget()) QTest::keyClick(widget, key);
        };
        QTRY_COMPARE(focused(), QStringLiteral("welcomeButton"));
        press(Qt::Key_Return);
        QCOMPARE(w.guide.currentStep(), OnboardingStep::Microphone);
        QTRY_COMPARE(focused(), QStringLiteral("microphoneButton"));
        press(Qt::Key_Space);  // the check runs against the test microphone
        QTRY_VERIFY(w.shown("microphoneGranted"));
        QTRY_COMPARE(focused(), QStringLiteral("microphoneNextButton"));
        press(Qt::Key_Return);
        QCOMPARE(w.guide.currentStep(), OnboardingStep::Accessibility);
        QTRY_VERIFY_WITH_TIMEOUT(w.shown("accessibilityGranted"), 5000);
        QTRY_COMPARE(focused(), QStringLiteral("accessibilityNextButton"));
        press(Qt::Key_Return);
        QCOMPARE(w.guide.currentStep(), OnboardingStep::DownloadModel);
        QTRY_COMPARE(focused(), QStringLiteral("downloadButton"));
    }

    // In a Wayland session the screen says what does not work and what does, and the user can go
    // on without them rather than wait for ever.
    void waylandExplainsAndLetsTheUserGoOn()
    {
        ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        Window w;
        w.goTo(OnboardingStep::Accessibility);
        QVERIFY(w.shown("accessibilityProblem"));
        QCOMPARE(w.text("accessibilityProblem"), L10n::text("permissions.accessibility.waylandSession"));
        QCOMPARE(w.text("accessibilityHint"), L10n::text("onboarding.accessibility.hint.wayland"));
        QVERIFY(!w.shown("accessibilityNextButton"));
        QVERIFY(w.click("accessibilityCheckButton"));
        QVERIFY(w.shown("accessibilityProblem"));
        QVERIFY(w.guide.stepState() != OnboardingStepState::completed());
        QVERIFY(w.click("accessibilityContinueButton"));
        QCOMPARE(w.guide.currentStep(), OnboardingStep::DownloadModel);
    }

    // The model screen: the button until the model is loaded (hidden while the step runs), the
    // red reason after a failure, Next as soon as the model is loaded whatever the step state.
    void modelScreen_data()
    {
        QTest::addColumn<OnboardingStepState>("state");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("buttonShown");
        QTest::addColumn<bool>("progressShown");
        QTest::addColumn<bool>("failureShown");
        QTest::addColumn<bool>("nextShown");
        QTest::newRow("idle") << OnboardingStepState::idle() << false << true << false << false << false;
        QTest::newRow("running") << OnboardingStepState::inProgress() << false << false << true << false << false;
        QTest::newRow("failed") << OnboardingStepState::failed(QStringLiteral("HTTP 503")) << false << true << false << true << false;
        QTest::newRow("loaded, step idle") << OnboardingStepState::idle() << true << false << false << false << true;
    }
    void modelScreen()
    {
        QFETCH(OnboardingStepState, state);
        QFETCH(bool, loaded);
        QFETCH(bool, buttonShown);
        QFETCH(bool, progressShown);
        QFETCH(bool, failureShown);
        QFETCH(bool, nextShown);
        Window w;
        w.goTo(OnboardingStep::DownloadModel);
        w.guide.setStepState(state);
        w.f.appState->setModelLoaded(loaded);
        QCOMPARE(w.shown("downloadButton"), buttonShown);
        QCOMPARE(w.shown("downloadProgress"), progressShown);
        QCOMPARE(w.shown("downloadFailure"), failureShown);
        if (failureShown) QCOMPARE(w.text("downloadFailureText"), state.message());
        QCOMPARE(w.shown("downloadCompleted"), nextShown);
        QCOMPARE(w.click("downloadNextButton"), nextShown);
    }

    // The screen names the model dictation will load (the one chosen in the settings when it
    // started) and that model's own size.
    void modelScreenNamesTheChosenModel_data()
    {
        QTest::addColumn<QString>("modelName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("size");
        QTest::newRow("default") << "large-v3-turbo" << "Whisper large-v3-turbo" << "About 1.6 GB, downloaded once and checked";
        QTest::newRow("tiny") << "tiny" << "Whisper tiny" << "About 77.7 MB, downloaded once and checked";
    }
    void modelScreenNamesTheChosenModel()
    {
        QFETCH(QString, modelName);
        QFETCH(QString, name);
        QFETCH(QString, size);
        Window w;
        w.f.appState->updateSettings([&](UserSettings& settings) { settings.modelName = modelName; });
        w.dictation.setModelInfo(ModelInfo::named(modelName));
        w.goTo(OnboardingStep::DownloadModel);
        QCOMPARE(w.text("downloadModelName"), name);
        QCOMPARE(w.text("downloadModelSize"), size);
    }

    // What the step says its button will do with the file found under the model's name, before
    // anything is hashed: a file of another size than the catalogue's is not the model and is
    // replaced by a download; one of that size is loaded as it is only while its recorded check
    // holds, and is checked first otherwise. The download arrow shows only where one is to come.
    void modelScreenSaysWhatItsButtonDoes_data()
    {
        QTest::addColumn<FileOnDisk>("file");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<ModelFileState>("found");
        QTest::addColumn<QString>("sizeLine");  // %1: the model's size
        QTest::addColumn<QString>("button");
        const QString download = QStringLiteral("About %1, downloaded once and checked");
        const QString loads = QStringLiteral("Already on this computer (%1) and checked: it will be loaded without a download");
        const QString checks = QStringLiteral("On this computer (%1), not checked yet: it will be checked before it is loaded, "
                                              "and downloaded again if it is damaged");
        const QString replaces =
            QStringLiteral("The file on this computer is damaged or incomplete: it will be replaced by a checked copy, a download of about %1");
        const QString downloadButton = QStringLiteral("Download and Load");
        QTest::newRow("no file") << FileOnDisk::None << false << ModelFileState::Missing << download << downloadButton;
        QTest::newRow("right size, checked") << FileOnDisk::Model << true << ModelFileState::Verified << loads << "Load";
        QTest::newRow("right size, not checked yet") << FileOnDisk::Model << false << ModelFileState::Unchecked << checks
                                                     << "Check and Load";
        QTest::newRow("right size, damaged, not checked yet") << FileOnDisk::DamagedModel << false << ModelFileState::Unchecked
                                                              << checks << "Check and Load";
        QTest::newRow("right size, damaged, its check failed") << FileOnDisk::DamagedModel << true << ModelFileState::Damaged
                                                               << replaces << downloadButton;
        QTest::newRow("wrong size") << FileOnDisk::Half << false << ModelFileState::Damaged << replaces << downloadButton;
        QTest::newRow("wrong size, its check recorded") << FileOnDisk::Half << true << ModelFileState::Damaged << replaces
                                                        << downloadButton;
        QTest::newRow("empty file") << FileOnDisk::Empty << false << ModelFileState::Damaged << replaces << downloadButton;
    }
    void modelScreenSaysWhatItsButtonDoes()
    {
        QFETCH(FileOnDisk, file);
        QFETCH(bool, checked);
        QFETCH(ModelFileState, found);
        QFETCH(QString, sizeLine);
        QFETCH(QString, button);
        Window w(file, checked);
        w.goTo(OnboardingStep::DownloadModel);
        // The guide's look at the disk, off the GUI thread, is back.
        QTRY_COMPARE_WITH_TIMEOUT(w.f.appState->modelFileState(), found, 10000);
        QCOMPARE(w.text("downloadModelSize"), sizeLine.arg(w.f.modelInfo.sizeText()));
        QCOMPARE(w.find<QPushButton>("downloadButton")->text(), button);
        const bool downloads = found == ModelFileState::Missing || found == ModelFileState::Damaged;
        QCOMPARE(w.find<StepSymbol>("downloadStepSymbol")->shape(),
                 downloads ? StepSymbol::Shape::ArrowDownCircle : StepSymbol::Shape::ChipCircle);
    }

    // The percentage is the progress cut to a whole number; the bar keeps the fraction.
    void modelProgressShowsWholePercent()
    {
        Window w;
        w.goTo(OnboardingStep::DownloadModel);
        qobject_cast<DownloadModelStepView*>(w.view.currentStepView())->setState(OnboardingStepState::inProgress(), {0.426, true, ModelFileState::Missing, false});
        QCOMPARE(w.text("downloadPercent"), QStringLiteral("42%"));
        auto* bar = w.find<QProgressBar>("downloadProgress");
        QCOMPARE(double(bar->value()) / bar->maximum(), 0.426);
    }

    // Every failure the model step can show is read whole in each language, the longest included
    // (a file refused, no copy to be had over an untrusted connection, and where to put one by
    // hand, with the data folder's path twice): the window grows for it, every line of the text
    // and the button under it in view, nothing to scroll, and the window on the screen.
    void modelFailuresShowWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
        QTest::newRow("es") << "es";
    }
    void modelFailuresShowWhole()
    {
        QFETCH(QString, language);
        const QLocale locale(language);
        QLocale::setDefault(locale);
        L10n::install(locale);
        const auto english = qScopeGuard([] {
            QLocale::setDefault(QLocale(QLocale::English));
            L10n::install(QLocale(QLocale::English));
        });
        Window w;
        w.goTo(OnboardingStep::DownloadModel);
        const QString folder = w.dictation.modelManager().modelsDirectory();
        QStringList failures;
        for (int kind = 0; kind <= int(DownloadError::Kind::FileSystem); ++kind) {
            const DownloadError cause{DownloadError::Kind(kind), 503, "the library's words", 589'824, 8'000'000, "huggingface.co", ENOSPC};
            const ModelManagerError missing{ModelManagerError::Kind::DownloadFailed, folder, cause, w.f.modelInfo.sizeBytes};
            const ModelManagerError refused{ModelManagerError::Kind::FileNotExpected, w.f.modelFile(), std::nullopt, 0,
                                            std::make_shared<const ModelManagerError>(missing)};
            for (const ModelManagerError& error : {missing, refused})
                failures << w.guide.failureText(AppError::modelUnavailable(error.errorDescription()));
        }
        std::sort(failures.begin(), failures.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        QVERIFY2(failures.first().contains(QLatin1Char('\n')), qPrintable(failures.first()));

        auto* label = w.find<QLabel>("downloadFailureText");
        auto* button = w.find<QPushButton>("downloadButton");
        QScrollArea* area = w.view.stepArea();
        const auto inView = [area](const QWidget* widget) {
            return area->viewport()->rect().contains(QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size()));
        };
        for (const QString& failure : failures) {
            w.guide.setStepState(OnboardingStepState::failed(failure));
            // Laid out on the window's next pass.
            QTRY_VERIFY2(label->text() == failure && label->height() >= label->heightForWidth(label->width()) && inView(label)
                             && inView(button) && area->verticalScrollBar()->maximum() == 0,
                         qPrintable(failure));
            QVERIFY2(w.view.screen()->availableGeometry().contains(w.view.frameGeometry()), qPrintable(failure));
        }
        // The window goes back to its own size once the failure has gone.
        w.guide.setStepState(OnboardingStepState::idle());
        QTRY_COMPARE(w.view.height(), OnboardingView::kHeight);
    }

    // The test screen follows the dictation: the placeholder until text arrives, then the text and
    // the way on (also while still recording); Start turns into Stop; a failed start says why.
    void testScreenFollowsTheDictation()
    {
        Window w;
        w.goTo(OnboardingStep::TestTranscription);
        QVERIFY(w.shown("testPlaceholder"));
        QVERIFY(!w.shown("testFinishButton"));
        QCOMPARE(w.find<QPushButton>("testToggleButton")->text(), L10n::text("onboarding.test.startButton"));

        w.f.appState->setPipelineStatus(PipelineStatus::recording());
        QCOMPARE(w.find<QPushButton>("testToggleButton")->text(), L10n::text("onboarding.test.stopButton"));
        w.f.appState->setCurrentTranscription(QStringLiteral("Hello world"));
        QVERIFY(!w.shown("testPlaceholder"));
        QCOMPARE(w.text("testTranscription"), QStringLiteral("Hello world"));
        QVERIFY(w.shown("testFinishButton"));
        QVERIFY(!w.shown("testFailure"));

        const AppError error(AppError::Kind::MicrophoneUnavailable);
        w.f.appState->setPipelineStatus(PipelineStatus::error(error));
        QCOMPARE(w.find<QPushButton>("testToggleButton")->text(), L10n::text("onboarding.test.startButton"));
        QVERIFY(w.shown("testFailure"));
        QCOMPARE(w.text("testFailureText"), error.errorDescription());
        QVERIFY(w.click("testFinishButton"));
        QCOMPARE(w.guide.currentStep(), OnboardingStep::Complete);
    }

    // The last button records the guide as done in the settings file, then completes the window.
    void finishingRecordsAndCompletes()
    {
        Window w;
        w.goTo(OnboardingStep::Complete);
        QVERIFY(w.click("completeButton"));
        QTRY_COMPARE(w.completions, 1);
        QVERIFY(w.f.storedSettings().hasCompletedOnboarding);
    }

    // Closing the window before the end records nothing.
    void closingEarlyRecordsNothing()
    {
        Window w;
        w.goTo(OnboardingStep::TestTranscription);
        w.view.close();
        QCOMPARE(w.completions, 0);
        QVERIFY(!w.f.appState->settings().hasCompletedOnboarding);
        QVERIFY(!w.f.storedSettings().hasCompletedOnboarding);
    }
};

QTEST_MAIN(OnboardingViewTest)
#include "OnboardingViewTest.moc"
