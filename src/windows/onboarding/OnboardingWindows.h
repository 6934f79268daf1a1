#pragma once

#include <functional>

class AppState;
class DictationControl;
class WindowRegistry;

class QWidget;

// Registers the first-run guide's window: "onboarding", placed by `place` when it is made.
// Finishing the guide closes the window and calls `onFinished`. Both references must outlive the
// registry.
void registerOnboardingWindows(WindowRegistry& registry, AppState& appState, DictationControl& dictation,
                               std::function<void()> onFinished, std::function<void(QWidget*)> place = {});
