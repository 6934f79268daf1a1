#pragma once

#include <functional>

class AppState;
class DictationControl;
class WindowRegistry;

// Registers the first-run guide's window: "onboarding". Finishing the guide closes the window and
// calls `onFinished`. Both references must outlive the registry.
void registerOnboardingWindows(WindowRegistry& registry, AppState& appState, DictationControl& dictation,
                               std::function<void()> onFinished);
