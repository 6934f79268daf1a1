#pragma once

#include "windows/onboarding/OnboardingStepView.h"

// The last screen: the guide is done; its button finishes it.
class CompleteStepView final : public OnboardingStepView {
    Q_OBJECT
public:
    explicit CompleteStepView(Action onFinish, QWidget* parent = nullptr);
};
