#pragma once

#include <QWidget>

class AppState;
class QLabel;
class QMenu;
class QToolButton;

// Stands in for the tray icon where the desktop has no system tray, so the application is never
// unreachable: a small window with the application's name, the dictation status and a button that
// opens the same menu. Closing it only minimises it.
class LauncherWindow final : public QWidget {
    Q_OBJECT

public:
    LauncherWindow(AppState& appState, QMenu* menu, QWidget* parent = nullptr);

    void setStatusIcon(const QIcon& icon);
    // A message for the user where a notification would go on a desktop that shows them; it
    // stays until the next one.
    void showNotice(const QString& title, const QString& body);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void fitHeight();

    AppState& m_appState;
    QLabel* m_statusIcon;
    QLabel* m_statusText;
    QLabel* m_notice;
    QToolButton* m_menuButton;
};
