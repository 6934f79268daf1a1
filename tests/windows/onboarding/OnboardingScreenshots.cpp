// Renders every screen of the first-run guide in its states, light and dark, to PNG files:
//   parlanscribe-onboarding-screenshots OUTPUT_DIR [LANGUAGE]
// Runs against a throw-away data folder with the real dictation coordinator; states are set on the
// guide and the application state directly, so nothing is recorded or downloaded.
#include "app/AppCoordinator.h"
#include "dictation/ModelManagerError.h"
#include "dictation/PermissionManager.h"
#include "dictation/RecognitionModel.h"
#include "platform/session/DesktopSession.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "base/L10n.h"
#include "speech/TextToSpeechService.h"
#include "support/Screenshots.h"
#include "windows/onboarding/AccessibilityStepView.h"
#include "windows/onboarding/DownloadModelStepView.h"
#include "windows/onboarding/OnboardingCoordinator.h"
#include "windows/onboarding/OnboardingView.h"

#include <QApplication>
#include <QCoroTask>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void save(QWidget& widget, const QString& name)
{
    QTest::qWait(150);  // with the wait in Screenshots::save, the step's fade-in has ended
    Screenshots::save(widget, name);
}

void renderAll(AppState& appState, AppCoordinator& dictation)
{
    using Problem = PermissionManager::AccessibilityProblem;
    OnboardingCoordinator guide(dictation, appState);
    OnboardingView view(guide, {});
    view.show();
    view.activateWindow();  // so the focused button shows as it does for a keyboard user
    save(view, QStringLiteral("onboarding-1-welcome"));

    guide.advance();
    save(view, QStringLiteral("onboarding-2-microphone"));
    guide.setStepState(OnboardingStepState::failed(L10n::text("onboarding.microphone.denied")));
    save(view, QStringLiteral("onboarding-2-microphone-failed"));
    guide.setStepState(OnboardingStepState::completed());
    save(view, QStringLiteral("onboarding-2-microphone-granted"));

    guide.advance();
    auto* accessibility = qobject_cast<AccessibilityStepView*>(view.currentStepView());
    accessibility->setState(OnboardingStepState::inProgress(), Problem::None);
    save(view, QStringLiteral("onboarding-3-accessibility-checking"));
    for (auto [problem, name] : {std::pair{Problem::WaylandSession, "wayland"}, std::pair{Problem::NoXTest, "noxtest"},
                                 std::pair{Problem::NoDisplay, "nodisplay"}}) {
        accessibility->setState(OnboardingStepState::inProgress(), problem);
        save(view, QStringLiteral("onboarding-3-accessibility-") + QLatin1String(name));
    }
    guide.setStepState(OnboardingStepState::completed());
    save(view, QStringLiteral("onboarding-3-accessibility-granted"));

    guide.advance();
    save(view, QStringLiteral("onboarding-4-download"));
    qobject_cast<DownloadModelStepView*>(view.currentStepView())->setState(OnboardingStepState::inProgress(), {0.426, true, ModelFileState::Missing, false});
    save(view, QStringLiteral("onboarding-4-download-progress"));
    const QString folder = dictation.modelManager().modelsDirectory();
    const qint64 size = ModelInfo::defaultModel().sizeBytes;
    guide.setStepState(OnboardingStepState::failed(
        ModelManagerError{ModelManagerError::Kind::DownloadFailed, folder,
                          DownloadError{DownloadError::Kind::HttpStatus, 503, "HTTP 503", 0, -1, "huggingface.co"}, size}
            .errorDescription()));
    save(view, QStringLiteral("onboarding-4-download-failed"));
    // A download that broke off, said in sizes.
    const ModelManagerError cutShort{ModelManagerError::Kind::DownloadFailed, folder,
                                     DownloadError{DownloadError::Kind::Truncated, 0, "Connection closed", 2'686'976, -1, "huggingface.co"}, size};
    guide.setStepState(OnboardingStepState::failed(cutShort.errorDescription()));
    save(view, QStringLiteral("onboarding-4-download-cut-short"));
    // The longest the step shows: the file refused, no copy over an untrusted connection, and
    // where to put one by hand; then the disk full of the damaged-file case.
    for (auto [kind, name] : {std::pair{DownloadError::Kind::Certificate, "longest"}, std::pair{DownloadError::Kind::DiskFull, "disk-full"}}) {
        const ModelManagerError missing{ModelManagerError::Kind::DownloadFailed, folder,
                                        DownloadError{kind, 0, "as curl says it", 0, -1, "huggingface.co", ENOSPC}, size};
        const ModelManagerError refused{ModelManagerError::Kind::FileNotExpected,
                                        dictation.modelManager().modelPath(ModelInfo::defaultModel()), std::nullopt, 0,
                                        std::make_shared<const ModelManagerError>(missing)};
        guide.setStepState(OnboardingStepState::failed(guide.failureText(AppError::modelUnavailable(refused.errorDescription()))));
        save(view, QStringLiteral("onboarding-4-download-failed-") + QLatin1String(name));
    }
    // A file under the model's name: checked and loaded as it is, checked first, or replaced (set
    // once the guide's own look is back).
    guide.setStepState(OnboardingStepState::idle());
    QTest::qWait(300);
    for (auto [file, name] : {std::pair{ModelFileState::Verified, "checked"}, std::pair{ModelFileState::Unchecked, "unchecked"},
                              std::pair{ModelFileState::Damaged, "damaged"}}) {
        appState.setModelFileState(file);
        save(view, QStringLiteral("onboarding-4-download-on-disk-") + QLatin1String(name));
    }
    guide.setStepState(OnboardingStepState::inProgress());
    appState.setModelFileState(ModelFileState::Unchecked);
    save(view, QStringLiteral("onboarding-4-download-on-disk-checking"));
    // The check refused it: the download that replaces it shows as a download.
    appState.setModelDownloading(true);
    qobject_cast<DownloadModelStepView*>(view.currentStepView())
        ->setState(OnboardingStepState::inProgress(), {0.18, true, ModelFileState::Unchecked, false});
    save(view, QStringLiteral("onboarding-4-download-on-disk-replaced"));
    appState.setModelDownloading(false);
    appState.setModelFileState(ModelFileState::Verified);
    guide.setStepState(OnboardingStepState::completed());
    appState.setModelLoaded(true);
    save(view, QStringLiteral("onboarding-4-download-loaded"));

    guide.advance();
    save(view, QStringLiteral("onboarding-5-test"));
    appState.setPipelineStatus(PipelineStatus::recording());
    appState.setCurrentTranscription(QStringLiteral("Hello, this is my first dictation with Parlanscribe and it"));
    save(view, QStringLiteral("onboarding-5-test-recording"));
    QString longText;
    for (int i = 0; i < 8; ++i) longText += QStringLiteral("A longer test dictation keeps going for a while. ");
    appState.setCurrentTranscription(longText.trimmed());
    save(view, QStringLiteral("onboarding-5-test-long"));
    appState.setCurrentTranscription({});
    appState.setPipelineStatus(PipelineStatus::error(AppError(AppError::Kind::MicrophoneUnavailable)));
    save(view, QStringLiteral("onboarding-5-test-error"));
    appState.setPipelineStatus(PipelineStatus::idle());
    appState.setModelLoaded(false);

    guide.advance();
    save(view, QStringLiteral("onboarding-6-complete"));
}

// The model step with the small model chosen, then its failure with no hub to reach: the real
// store's answer, from a closed port on this machine.
void renderTinyOffline(AppState& appState, AppCoordinator& dictation)
{
    qputenv("PARLANSCRIBE_HUB_URL", "http://127.0.0.1:9");
    appState.updateSettings([](UserSettings& settings) { settings.modelName = QStringLiteral("tiny"); });
    dictation.setModelInfo(ModelInfo::named(QStringLiteral("tiny")));
    OnboardingCoordinator guide(dictation, appState);
    OnboardingView view(guide, {});
    view.show();
    while (guide.currentStep() != OnboardingStep::DownloadModel) guide.advance();
    save(view, QStringLiteral("onboarding-4-download-tiny"));
    QCoro::waitFor(guide.performCurrentStep());
    save(view, QStringLiteral("onboarding-4-download-offline"));
    appState.updateSettings([](UserSettings& settings) { settings.modelName = UserSettings().modelName; });
}

}  // namespace

int main(int argc, char** argv)
{
    return Screenshots::run(argc, argv, [] {
        AppState appState;
        TranscriptionHistoryManager history;
        TextToSpeechService speech;
        RecognitionModel recognitionModel;
        const std::unique_ptr<DesktopSession> session = createDesktopSession();
        AppCoordinator dictation(appState, history, speech, recognitionModel, *session);
        renderAll(appState, dictation);
        renderTinyOffline(appState, dictation);
    });
}
