#pragma once

#include "model/EnumStrings.h"

#include <optional>

// The first-run steps; the raw values order them.
enum class OnboardingStep : int {
    Welcome = 0,
    Microphone = 1,
    Accessibility = 2,
    DownloadModel = 3,
    TestTranscription = 4,
    Complete = 5,
};

// 0 to 5 give that step; anything else gives none.
std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue);
// The step with the next raw value; none after Complete.
std::optional<OnboardingStep> nextStep(OnboardingStep step);

template <>
const QList<OnboardingStep>& allCases<OnboardingStep>();
