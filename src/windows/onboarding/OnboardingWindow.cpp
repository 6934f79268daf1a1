/*
 * Builds the guide and its view and makes the view the guide's parent, so that deleting the window
 * frees both.
 */
#include "windows/onboarding/OnboardingWindow.h"

#include "windows/onboarding/OnboardingCoordinator.h"
#include "windows/onboarding/OnboardingView.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

QWidget* createOnboardingWindow(AppState& appState, DictationControl& dictation, std::function<void()> onFinished,
                                const std::function<void(QWidget*)>& place)
{
    auto* coordinator = new OnboardingCoordinator(dictation, appState);
    // The callback is made before the view exists, so it shares this holder, filled just below;
    // the QPointer turns null if the window is deleted first.
    auto window = std::make_shared<QPointer<QWidget>>();
    auto* view = new OnboardingView(*coordinator, [window, onFinished = std::move(onFinished)] {
        if (*window) (*window)->close();
        if (onFinished) onFinished();
    });
    *window = view;
    coordinator->setParent(view);
    if (place) place(view);
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        view->move(screen->availableGeometry().center() - view->rect().center());
    return view;
}
