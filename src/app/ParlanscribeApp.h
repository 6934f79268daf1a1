#pragma once

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/FailureNotifier.h"
#include "app/MenuBarExtra.h"
#include "app/MenuBarView.h"
#include "app/PanelController.h"
#include "app/UserNotifier.h"
#include "model/TranscriptionHistoryManager.h"
#include "windows/WindowRegistry.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>

// The application object: builds the process-long services in layer order, registers the tool
// windows, puts the menu in the tray and starts the dictation set-up. Main thread only; lives as
// long as the process.
class ParlanscribeApp final : public QObject {
    Q_OBJECT
public:
    explicit ParlanscribeApp(AppServices::StoredData stored, QObject* parent = nullptr);
    ~ParlanscribeApp() override;

    // Shows the menu and starts the dictation set-up; called once the event loop runs.
    void launch();
    // Another start of the application found this one running: show the menu or the launcher.
    void bringForward();
    // Ends the application: the dictation under way is kept first, then the event loop ends,
    // within kQuitBound whatever the dictation still waits for. The menu's Quit calls it; SIGTERM,
    // SIGINT, SIGHUP and the session manager's end come here as the application's Quit event. It arms the
    // quit's watchdog (QuitWatchdog), which main() starts.
    QCoro::Task<> quit();
    static constexpr std::chrono::milliseconds kQuitBound{4000};
    // The whole quit, teardown included: the keeping, the history's and the settings' last saves
    // (whose waits are bounded on their own) and the closes of the data folder's files. Past it
    // the watchdog ends the process, whatever the data folder's file system does.
    static constexpr std::chrono::milliseconds kExitBound =
        kQuitBound + TranscriptionHistoryManager::kWriterStopWait + AppState::kWriterStopWait + std::chrono::seconds(1);
    static_assert(kExitBound == std::chrono::seconds(9), "README.md ('Using it') promises users a quit within nine seconds");

    AppServices& services() { return m_services; }
    WindowRegistry& windows() { return m_windows; }
    AppDelegate& appDelegate() { return m_appDelegate; }
    // The menu's place and the notifier exist from launch() on.
    MenuBarExtra* menuBarExtra() const { return m_menuBarExtra.get(); }
    UserNotifier* notifier() const { return m_notifier.get(); }

signals:
    // The start-up task has finished its work (set-up done, or onboarding opened).
    void setupFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> runSetup();
    MenuBarView::Actions menuActions();

    // Member order is construction order: each part uses only those above it, and goes first.
    AppServices m_services;
    WindowRegistry m_windows;  // its windows use the services
    AppDelegate m_appDelegate;
    PanelController m_panelController;
    std::unique_ptr<MenuBarView> m_menuBarView;
    std::unique_ptr<MenuBarExtra> m_menuBarExtra;
    std::unique_ptr<UserNotifier> m_notifier;  // after the menu extra, its fallback
    std::unique_ptr<FailureNotifier> m_failureNotifier;
    bool m_launched = false;
    bool m_quitting = false;
};
