/*
 * Registers a factory with the registry, so the guide's window is built only when the factory
 * runs.
 */
#include "windows/onboarding/OnboardingWindows.h"

#include "windows/WindowRegistry.h"
#include "windows/onboarding/OnboardingWindow.h"

void registerOnboardingWindows(WindowRegistry& registry, AppState& appState, DictationControl& dictation,
                               std::function<void()> onFinished, std::function<void(QWidget*)> place)
{
    // The callbacks are moved into the factory and passed on from there as copies, so it can run
    // again.
    registry.registerWindow(QStringLiteral("onboarding"),
                            [&appState, &dictation, onFinished = std::move(onFinished), place = std::move(place)] {
                                return createOnboardingWindow(appState, dictation, onFinished, place);
                            });
}
