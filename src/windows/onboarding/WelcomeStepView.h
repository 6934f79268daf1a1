#pragma once

#include "windows/onboarding/OnboardingStepView.h"

// The first screen: what the application is, and the way into the guide.
class WelcomeStepView final : public OnboardingStepView {
    Q_OBJECT
public:
    explicit WelcomeStepView(Action onNext, QWidget* parent = nullptr);
};
