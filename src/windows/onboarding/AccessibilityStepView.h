#pragma once

#include "dictation/PermissionManager.h"
#include "model/OnboardingStepState.h"
#include "windows/onboarding/OnboardingStepView.h"

class QLabel;
class QPushButton;
class QTimer;
class StatusRow;

// The hotkey and paste check. There is no settings page to send the user to on this system:
// while the session cannot serve them (Wayland, no display, no XTest) the screen says what does
// and does not work and what to do, checks again every second while it is shown, and lets the
// user go on without them.
class AccessibilityStepView final : public OnboardingStepView {
    Q_OBJECT
public:
    using Problem = PermissionManager::AccessibilityProblem;

    AccessibilityStepView(Action onCheckStatus, Action onNext, QWidget* parent = nullptr);

    void setState(const OnboardingStepState& state, Problem problem);

    static constexpr int kPollIntervalMs = 1000;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_poll;
    StatusRow* m_granted;
    QPushButton* m_next;
    QLabel* m_description;
    QLabel* m_checking;
    QLabel* m_problem;
    QLabel* m_hint;
    QWidget* m_buttons;
};
