#pragma once

#include "dictation/PermissionManager.h"

#include <QWidget>

#include <functional>

class OnboardingCoordinator;
class OnboardingProgressBar;
class OnboardingStepView;
class QScrollArea;

// The first-run window's content: the step dots, a divider and the current step's screen. It
// hands each screen the values it shows from the guide and the application state, and turns the
// screens' buttons into the guide's actions. Closing the window stops a test dictation that still
// records; finishing the last step runs it and then `onComplete`.
//
// The window is kWidth wide and kHeight tall, taller where a screen needs it (a long failure with
// its hint), as far as the screen's room goes; a screen taller still scrolls.
//
// Main thread only. The guide must outlive the view.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    OnboardingView(OnboardingCoordinator& coordinator, std::function<void()> onComplete, QWidget* parent = nullptr);

    OnboardingStepView* currentStepView() const { return m_stepView; }
    OnboardingProgressBar* progressBar() const { return m_progressBar; }

    static constexpr int kWidth = 520;
    static constexpr int kHeight = 420;

    // Where the step's screen shows: every line of it is in view here unless it scrolls.
    QScrollArea* stepArea() const { return m_stepArea; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showStep(bool animated);
    void refresh();
    void fitToContent();
    void focusMainButton();
    // Runs the current step's action in a task of its own; the completion screen's then ends the
    // guide. The task runs to its end even when the window closes meanwhile.
    void startStepTask();
    void checkAccessibility();

    OnboardingCoordinator& m_coordinator;
    std::function<void()> m_onComplete;
    OnboardingProgressBar* m_progressBar;
    QWidget* m_divider;
    QScrollArea* m_stepArea;
    OnboardingStepView* m_stepView = nullptr;
    PermissionManager::AccessibilityProblem m_accessibilityProblem = PermissionManager::AccessibilityProblem::None;
};
