#include "windows/onboarding/OnboardingCoordinator.h"

#include "dictation/ModelManager.h"
#include "dictation/PermissionManager.h"
#include "model/AppState.h"
#include "base/L10n.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOnboardingCoordinator, "com.parlanscribe.OnboardingCoordinator")

namespace {

// The steps' names in the log.
QString logTitle(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::Welcome: return QStringLiteral("Welcome");
    case OnboardingStep::Microphone: return QStringLiteral("Microphone");
    case OnboardingStep::Accessibility: return QStringLiteral("Hotkey and paste");
    case OnboardingStep::DownloadModel: return QStringLiteral("Model");
    case OnboardingStep::TestTranscription: return QStringLiteral("Test dictation");
    case OnboardingStep::Complete: return QStringLiteral("Done");
    }
    return {};
}

}  // namespace

OnboardingCoordinator::OnboardingCoordinator(DictationControl& dictation, AppState& appState, QObject* parent)
    : QObject(parent), m_dictation(dictation), m_appState(appState)
{
    // A model kept from an earlier install or copied by hand costs no download, unless it is not the
    // model: the model step and a press say which.
    lookForTheModel();
}

OnboardingCoordinator::~OnboardingCoordinator()
{
    m_dictation.setGuideView(DictationControl::GuideView::Closed);
}

void OnboardingCoordinator::setShown(bool shown)
{
    m_shown = shown;
    reportGuideView();
}

void OnboardingCoordinator::reportGuideView()
{
    using View = DictationControl::GuideView;
    if (!m_shown) m_dictation.setGuideView(View::Closed);
    else m_dictation.setGuideView(m_currentStep == OnboardingStep::TestTranscription ? View::TestStep : View::OtherStep);
}

void OnboardingCoordinator::setStepState(const OnboardingStepState& state)
{
    if (m_stepState == state) return;
    m_stepState = state;
    emit stepStateChanged();
}

void OnboardingCoordinator::setDownloadProgress(double progress)
{
    if (m_downloadProgress == progress) return;
    m_downloadProgress = progress;
    emit downloadProgressChanged();
}

void OnboardingCoordinator::advance()
{
    const std::optional<OnboardingStep> next = nextStep(m_currentStep);
    if (!next) return;
    if (m_currentStep == OnboardingStep::TestTranscription) stopTestRecording();
    setStepState(OnboardingStepState::idle());
    m_currentStep = *next;
    reportGuideView();
    emit currentStepChanged();
    qCInfo(lcOnboardingCoordinator).noquote() << "Advanced to step:" << logTitle(*next);
}

QCoro::Task<> OnboardingCoordinator::performCurrentStep()
{
    QPointer self(this);
    const OnboardingStep step = m_currentStep;
    setStepState(OnboardingStepState::inProgress());
    switch (step) {
    case OnboardingStep::Welcome:
    case OnboardingStep::TestTranscription:
        setStepState(OnboardingStepState::completed());
        break;
    case OnboardingStep::Microphone: {
        auto request = permissionManager().requestMicrophoneAccess();
        const bool granted = co_await std::move(request);
        if (!self || m_currentStep != step) co_return;
        setStepState(granted ? OnboardingStepState::completed()
                             : OnboardingStepState::failed(L10n::text(QT_TRID_NOOP("onboarding.microphone.denied"))));
        break;
    }
    case OnboardingStep::Accessibility:
        // Not trusted: the step stays in progress until the window's periodic check finds it is.
        if (permissionManager().checkAccessibility(true)) setStepState(OnboardingStepState::completed());
        break;
    case OnboardingStep::DownloadModel: {
        auto download = downloadModelStep();
        const std::optional<QString> failure = co_await std::move(download);
        if (!self || m_currentStep != step) co_return;
        if (failure) {
            qCCritical(lcOnboardingCoordinator) << "Model step failed (the cause is logged where it arose)";
            setStepState(OnboardingStepState::failed(*failure));
        } else {
            setStepState(OnboardingStepState::completed());
        }
        break;
    }
    case OnboardingStep::Complete:
        finish();
        setStepState(OnboardingStepState::completed());
        break;
    }
}

QCoro::Task<std::optional<QString>> OnboardingCoordinator::downloadModelStep()
{
    QPointer self(this);
    // A retried download starts from nothing, as the status line's does.
    setDownloadProgress(0);
    ModelManager::ProgressHandler onProgress = [self](double fraction) {
        if (self) self->setDownloadProgress(fraction);
    };
    // The dictation coordinator's load is the menu's retry too: the file is checked, replaced by
    // a verified download when missing or refused, and loaded, with the status line following.
    auto loading = m_dictation.loadModel(std::move(onProgress));
    co_await std::move(loading);
    if (!self) co_return std::nullopt;
    // Downloaded, replaced or refused: the file is not what it was.
    lookForTheModel();
    if (m_appState.isModelLoaded()) co_return std::nullopt;
    // A load that failed says why in the application state; the guide shows it rather than
    // offering the same button again without a word.
    co_return failureText(m_appState.lastError().value_or(AppError(AppError::Kind::ModelNotLoaded)));
}

QCoro::Task<> OnboardingCoordinator::lookForTheModel()
{
    QPointer self(this);
    auto looking = m_dictation.modelManager().modelFileState(modelInfo());
    const ModelFileState state = co_await std::move(looking);
    if (self) m_appState.setModelFileState(state);
}

QString OnboardingCoordinator::failureText(const AppError& error) const
{
    if (error.kind() != AppError::Kind::ModelUnavailable) return error.errorDescription();
    // Without the network the file can come another way; say which file, how big, and where.
    const ModelInfo info = modelInfo();
    return error.errorDescription() + QLatin1Char('\n')
           + L10n::format(QT_TRID_NOOP("onboarding.download.byHand %@ %@ %@"), info.filename, info.sizeText(),
                          QDir::toNativeSeparators(m_dictation.modelManager().modelsDirectory()));
}

void OnboardingCoordinator::finish()
{
    // A failed save is reported by the application state itself; the flag holds for this run.
    m_appState.changeSettings([](UserSettings& settings) { settings.hasCompletedOnboarding = true; });
    qCInfo(lcOnboardingCoordinator) << "Onboarding completed";
}

void OnboardingCoordinator::toggleTestRecording()
{
    // The hotkey's own dispatch: after a failed start (status error) a press tries again.
    m_dictation.handleHotkey();
}

void OnboardingCoordinator::stopTestRecording()
{
    const PipelineStatus::Kind status = m_appState.pipelineStatus().kind();
    if (status == PipelineStatus::Kind::Recording || status == PipelineStatus::Kind::Transcribing)
        m_dictation.stopRecording();
}
