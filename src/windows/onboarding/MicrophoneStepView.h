#pragma once

#include "model/OnboardingStepState.h"
#include "windows/onboarding/OnboardingStepView.h"

class QPushButton;
class StatusRow;

// The microphone check: its button looks for an input device that opens; the outcome shows as a
// green row with Next, or a red row with the reason and the button again.
class MicrophoneStepView final : public OnboardingStepView {
    Q_OBJECT
public:
    MicrophoneStepView(Action onRequestAccess, Action onNext, QWidget* parent = nullptr);

    void setState(const OnboardingStepState& state);

private:
    StatusRow* m_failure;
    StatusRow* m_granted;
    QPushButton* m_next;
    QPushButton* m_request;
};
