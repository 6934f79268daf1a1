/*
 * Turns raw numbers into first-run steps and moves forward through them, with one range check
 * serving both.
 */
#include "model/OnboardingStep.h"

std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue)
{
    if (rawValue < int(OnboardingStep::Welcome) || rawValue > int(OnboardingStep::Complete)) return std::nullopt;
    return static_cast<OnboardingStep>(rawValue);
}

std::optional<OnboardingStep> nextStep(OnboardingStep step)
{
    // Complete is 5, so 6 fails the range check and ends the sequence.
    return onboardingStepFromRawValue(int(step) + 1);
}

template <>
const QList<OnboardingStep>& allCases<OnboardingStep>()
{
    // Written by hand in raw-value order; a new step must be added here too.
    static const QList<OnboardingStep> cases{OnboardingStep::Welcome,       OnboardingStep::Microphone,
                                             OnboardingStep::Accessibility, OnboardingStep::DownloadModel,
                                             OnboardingStep::TestTranscription, OnboardingStep::Complete};
    return cases;
}
