#pragma once

#include <functional>

class AppCoordinator;
class AppState;
class QWidget;

// The "onboarding" scene: a first-run guide bound to the dictation coordinator (its permission
// manager, model store, model loading and toggle), in a window centred on the screen. Finishing
// the guide closes the window and then calls `onFinished`. The window owns the guide; both live
// until the window is deleted, and `appCoordinator` and `appState` must outlive them.
QWidget* createOnboardingWindow(AppState& appState, AppCoordinator& appCoordinator, std::function<void()> onFinished);
