#pragma once

#include "model/OnboardingStep.h"
#include "windows/onboarding/OnboardingStyle.h"

#include <QWidget>

// The row of step dots above the guide: one per step before completion; done steps green, the
// current one blue, the ones ahead faint.
class OnboardingProgressBar final : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingProgressBar(QWidget* parent = nullptr);

    void setCurrentStep(OnboardingStep step);

    static constexpr int kDotCount = 5;
    // The accent of the dot of `index` (0 for welcome … 4 for the test) for the current step.
    OnboardingStyle::Accent dotAccent(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingStep m_currentStep = OnboardingStep::Welcome;
};
