#pragma once

#include "app/AppCoordinator.h"
#include "model/ModelInfo.h"
#include "model/OnboardingStep.h"
#include "model/OnboardingStepState.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppState;
class ModelManager;
class PermissionManager;

// Drives the first-run guide: six steps in a fixed order (welcome, microphone, hotkey and paste,
// the recognition model, a test dictation, completion), each step's action, and the state of the
// current step for the onboarding window. Finishing records in the settings that the guide is
// done, so later starts skip it; an unfinished guide starts over on the next launch.
//
// Main thread only. Borrows the dictation coordinator's permission manager and model store and the
// application's state, all of which outlive it; the dictation coordinator is watched, never owned.
class OnboardingCoordinator final : public QObject {
    Q_OBJECT
    Q_PROPERTY(OnboardingStep currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(OnboardingStepState stepState READ stepState WRITE setStepState NOTIFY stepStateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)

public:
    OnboardingCoordinator(PermissionManager& permissionManager, ModelManager& modelManager, AppState& appState,
                          QObject* parent = nullptr);

    OnboardingStep currentStep() const { return m_currentStep; }
    const OnboardingStepState& stepState() const { return m_stepState; }
    double downloadProgress() const { return m_downloadProgress; }
    AppCoordinator* appCoordinator() const { return m_appCoordinator; }
    PermissionManager& permissionManager() const { return m_permissionManager; }
    AppState& appState() const { return m_appState; }
    // The recognition model the guide fetches and loads: the dictation coordinator's.
    ModelInfo modelInfo() const;

    void setAppCoordinator(AppCoordinator* coordinator);
    // Also written by the window's periodic accessibility check.
    void setStepState(const OnboardingStepState& state);

    // Moves to the next step (nothing after the last). Leaving the test step stops a test
    // dictation that still records, so the microphone never stays open without its Stop button.
    void advance();
    // Runs the current step's action; the outcome is left in stepState(). An outcome that arrives
    // after the guide has moved on is dropped.
    QCoro::Task<> performCurrentStep();
    // Starts or stops the test dictation, as the hotkey does.
    void toggleTestRecording();
    // Stops the test dictation while it records; its text is finished as any dictation's is.
    void stopTestRecording();

signals:
    void currentStepChanged();
    void stepStateChanged();
    void downloadProgressChanged();
    void appCoordinatorChanged();

private:
    // Verifies the model file (downloading it when missing or damaged) and loads it; the failure's
    // message, or none.
    QCoro::Task<std::optional<QString>> downloadModelStep();
    // Where the model file may be put by hand when it cannot be downloaded.
    QString byHandHint(const ModelInfo& info) const;
    void finish();
    void setDownloadProgress(double progress);

    OnboardingStep m_currentStep = OnboardingStep::Welcome;
    OnboardingStepState m_stepState;
    double m_downloadProgress = 0.0;
    PermissionManager& m_permissionManager;
    ModelManager& m_modelManager;
    AppState& m_appState;
    QPointer<AppCoordinator> m_appCoordinator;
};
