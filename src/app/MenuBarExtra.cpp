/*
 * Gives the menu one of two homes, chosen once at construction: a tray icon, or a launcher window
 * when no tray is available. Exactly one of the two pointers is set, and the other methods test
 * them to learn which home is in use. Status changes in AppState run refresh, which restyles the
 * tray icon; the launcher listens to AppState by itself. Nothing appears until show() is called.
 */
#include "app/MenuBarExtra.h"

#include "windows/common/AppIcons.h"
#include "app/LauncherWindow.h"
#include "app/MenuBarView.h"
#include "model/AppState.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>

Q_LOGGING_CATEGORY(lcExtra, "com.parlanscribe.MenuBarExtra")

MenuBarExtra::MenuBarExtra(AppState& appState, MenuBarView& menuBarView, bool trayAvailable, QObject* parent)
    : QObject(parent), m_appState(appState), m_menuBarView(menuBarView)
{
    if (trayAvailable) {
        m_trayIcon = std::make_unique<QSystemTrayIcon>();
        m_trayIcon->setContextMenu(menuBarView.menu());
        // A left click opens the same menu as a right click, as a menu-bar item does.
        connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Trigger is the plain click; the right click is served by the context menu set above,
            // and other reasons are ignored.
            if (reason == QSystemTrayIcon::Trigger) m_menuBarView.menu()->popup(QCursor::pos());
        });
    } else {
        qCInfo(lcExtra) << "No system tray; showing the launcher window instead.";
        m_launcher = std::make_unique<LauncherWindow>(appState, menuBarView.menu());
    }
    connect(&m_appState, &AppState::pipelineStatusChanged, this, &MenuBarExtra::refresh);
    connect(&m_appState, &AppState::modelDownloadProgressChanged, this, &MenuBarExtra::refresh);
    connect(&m_appState, &AppState::isModelDownloadingChanged, this, &MenuBarExtra::refresh);
    connect(&m_appState, &AppState::isModelLoadedChanged, this, &MenuBarExtra::refresh);
    connect(&m_appState, &AppState::keptRecognitionProgressChanged, this, &MenuBarExtra::refresh);
    refresh();
}

// Defined here, where the types held by the unique_ptrs are complete; the header only declares
// them.
MenuBarExtra::~MenuBarExtra() = default;

void MenuBarExtra::show()
{
    if (m_trayIcon) m_trayIcon->show();
    if (m_launcher) m_launcher->show();
}

void MenuBarExtra::showMessage(const QString& title, const QString& body, bool critical)
{
    if (m_trayIcon && m_trayIcon->isVisible()) {
        // The critical flag only picks the balloon's icon; the launcher's notice looks the same
        // either way.
        m_trayIcon->showMessage(title, body, critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning);
    } else if (m_launcher) {
        m_launcher->showNotice(title, body);
        // In sight, but the keyboard focus stays where the user has it: a paste due next (the
        // dictation after a failed one) goes there.
        m_launcher->setAttribute(Qt::WA_ShowWithoutActivating);
        m_launcher->showNormal();
        m_launcher->raise();
        // Put back so that a later show, such as bringForward's, may activate the window again.
        m_launcher->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

void MenuBarExtra::bringForward()
{
    if (m_launcher) {
        m_launcher->showNormal();
        m_launcher->raise();
        m_launcher->activateWindow();
    } else if (m_trayIcon) {
        m_menuBarView.menu()->popup(QCursor::pos());
    }
}

void MenuBarExtra::refresh()
{
    // Kept up to date with the launcher too, so currentIconName() answers in both modes.
    m_iconName = MenuBarView::iconName(m_appState.pipelineStatus());
    if (m_trayIcon) {
        m_trayIcon->setIcon(AppIcons::icon(m_iconName));
        m_trayIcon->setToolTip(QStringLiteral("Parlanscribe — ") + MenuBarView::statusLine(m_appState));
    }
}
