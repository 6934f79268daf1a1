#include "windows/onboarding/OnboardingWindow.h"

#include "app/AppCoordinator.h"
#include "windows/onboarding/OnboardingCoordinator.h"
#include "windows/onboarding/OnboardingView.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

QWidget* createOnboardingWindow(AppState& appState, AppCoordinator& appCoordinator, std::function<void()> onFinished)
{
    auto* coordinator = new OnboardingCoordinator(appCoordinator.permissionManager(), appCoordinator.modelManager(), appState);
    coordinator->setAppCoordinator(&appCoordinator);
    auto window = std::make_shared<QPointer<QWidget>>();
    auto* view = new OnboardingView(*coordinator, [window, onFinished = std::move(onFinished)] {
        if (*window) (*window)->close();
        if (onFinished) onFinished();
    });
    *window = view;
    coordinator->setParent(view);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        view->move(screen->availableGeometry().center() - view->rect().center());
    return view;
}
