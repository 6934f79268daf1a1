#pragma once

#include <functional>

class AppState;
class DictationControl;
class QWidget;

// The "onboarding" scene: a first-run guide bound to dictation (its permission manager, model
// store, model loading and toggle), in a window placed by `place` (centred on the screen without
// one). Finishing the guide closes the window and then calls `onFinished`. The window owns the
// guide; both live until the window is deleted, and `dictation` and `appState` must outlive them.
QWidget* createOnboardingWindow(AppState& appState, DictationControl& dictation, std::function<void()> onFinished,
                                const std::function<void(QWidget*)>& place = {});
