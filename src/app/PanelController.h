#pragma once

#include <QObject>

class AppCoordinator;
class AppDelegate;
class AppState;

// When the floating panel shows and hides, and what its buttons do. It shows while a dictation is
// active (if the settings want the indicator), stays after it while the finished text waits for
// Insert, and hides once the dictation is done with it; Stop, Insert, Cancel and Skip go to the
// dictation coordinator. AppDelegate owns the panel itself. Main thread only; every reference
// given to the constructor must outlive it.
class PanelController final : public QObject {
    Q_OBJECT
public:
    PanelController(AppState& appState, AppCoordinator& coordinator, AppDelegate& delegate, QObject* parent = nullptr);
    ~PanelController() override;

private:
    void onStatusChanged();
    void updatePanelVisibility(bool active);
    void hidePanelWhenIdle();
    void showPanel();
    void insertFromPanel();
    void cancelFromPanel();

    AppState& m_appState;
    AppCoordinator& m_coordinator;
    AppDelegate& m_delegate;
    bool m_wasActive = false;
};
