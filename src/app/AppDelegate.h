#pragma once

#include "app/UpdateAlert.h"

#include <QObject>

#include <memory>

class FloatingPanel;
class QScreen;
class UpdateManager;

// Receives the application's launch and termination and owns the floating dictation panel. The
// application object decides when the panel shows; this class decides how: created once, placed
// centred 80 pixels above the bottom of the usable screen area, shown without taking the focus,
// bottom edge held while the content changes size. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    static constexpr int kBottomOffset = 80;

    // Launch runs on the first turn of the event loop (once the application is up), termination
    // when the application is about to quit.
    AppDelegate(UpdateManager& updateManager, QString version, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Sets the application icon and starts the update checker (and shows its check results).
    void applicationDidFinishLaunching();
    // Hides the panel; nothing else happens at termination.
    void applicationWillTerminate();

    // Shows the panel with this content (the panel takes it over and deletes the previous one),
    // re-centred and pinned at its bottom edge. Does not activate anything.
    void showPanel(QWidget* content);
    // Unpins and hides the panel when there is one; it is kept for the next show.
    void hidePanel();

    FloatingPanel* floatingPanel() const { return m_floatingPanel.get(); }

private:
    UpdateManager& m_updateManager;
    QString m_version;
    UpdateAlert m_updateAlert;
    bool m_launched = false;
    std::unique_ptr<FloatingPanel> m_floatingPanel;
};
