#pragma once

#include "dictation/DictationControl.h"
#include "model/ModelInfo.h"
#include "model/OnboardingStep.h"
#include "model/OnboardingStepState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AppError;
class AppState;

// Drives the first-run guide: six steps in a fixed order (welcome, microphone, hotkey and paste,
// the recognition model, a test dictation, completion), each step's action, and the state of the
// current step for the onboarding window. Finishing records in the settings that the guide is
// done, so later starts skip it; an unfinished guide starts over on the next launch.
//
// Main thread only. Drives dictation (its toggle, model loading, permission manager and model
// store) through `dictation` and borrows the application's state; both outlive it.
class OnboardingCoordinator final : public QObject {
    Q_OBJECT
    Q_PROPERTY(OnboardingStep currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(OnboardingStepState stepState READ stepState WRITE setStepState NOTIFY stepStateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)

public:
    OnboardingCoordinator(DictationControl& dictation, AppState& appState, QObject* parent = nullptr);
    ~OnboardingCoordinator() override;  // the guide is closed for the hotkey

    OnboardingStep currentStep() const { return m_currentStep; }
    const OnboardingStepState& stepState() const { return m_stepState; }
    double downloadProgress() const { return m_downloadProgress; }
    PermissionManager& permissionManager() const { return m_dictation.permissionManager(); }
    AppState& appState() const { return m_appState; }
    // The recognition model the guide fetches and loads: the dictation coordinator's.
    ModelInfo modelInfo() const { return m_dictation.modelInfo(); }

    // Whether the guide's window is on screen: with the step, it decides what the hotkey does.
    void setShown(bool shown);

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

    // What the model step says of a model that could not be loaded: `error`, and where a file that
    // could not be had may be put by hand.
    QString failureText(const AppError& error) const;

signals:
    void currentStepChanged();
    void stepStateChanged();
    void downloadProgressChanged();

private:
    // Verifies the model file (downloading it when missing or damaged) and loads it; the failure's
    // message, or none.
    QCoro::Task<std::optional<QString>> downloadModelStep();
    // What the data folder holds under the model's name, and so whether the step downloads: told
    // in AppState (modelFileState), off the GUI thread.
    QCoro::Task<> lookForTheModel();
    void finish();
    void setDownloadProgress(double progress);
    void reportGuideView();

    OnboardingStep m_currentStep = OnboardingStep::Welcome;
    OnboardingStepState m_stepState;
    double m_downloadProgress = 0.0;
    bool m_shown = false;
    DictationControl& m_dictation;
    AppState& m_appState;
};
