#include "windows/onboarding/OnboardingWindows.h"

#include "windows/WindowRegistry.h"
#include "windows/onboarding/OnboardingWindow.h"

void registerOnboardingWindows(WindowRegistry& registry, AppState& appState, DictationControl& dictation,
                               std::function<void()> onFinished)
{
    registry.registerWindow(QStringLiteral("onboarding"), [&appState, &dictation, onFinished = std::move(onFinished)] {
        return createOnboardingWindow(appState, dictation, onFinished);
    });
}
