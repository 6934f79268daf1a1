#pragma once

#include <QObject>

#include <memory>

class AppState;
class LauncherWindow;
class MenuBarView;
class QSystemTrayIcon;

// Puts the application's menu where the user can reach it: a tray icon whose image follows the
// dictation status, or, on a desktop without a system tray, the launcher window. Main thread only.
class MenuBarExtra final : public QObject {
    Q_OBJECT

public:
    // `trayAvailable` is normally QSystemTrayIcon::isSystemTrayAvailable().
    MenuBarExtra(AppState& appState, MenuBarView& menuBarView, bool trayAvailable, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    void show();
    // A message where the menu lives: the tray icon's balloon, or a note in the launcher window,
    // which comes forward for it without taking the keyboard focus.
    void showMessage(const QString& title, const QString& body, bool critical);
    // Brings the menu (tray) or the launcher window forward, as when another start found this one.
    void bringForward();

    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    LauncherWindow* launcherWindow() const { return m_launcher.get(); }
    // The asset name of the image currently shown for the status.
    QString currentIconName() const { return m_iconName; }

private:
    void refresh();

    AppState& m_appState;
    MenuBarView& m_menuBarView;
    QString m_iconName;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<LauncherWindow> m_launcher;
};
