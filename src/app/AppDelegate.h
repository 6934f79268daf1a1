#pragma once

#include "app/UpdateAlert.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>

class FloatingPanel;
class QScreen;
class UpdateManager;

// Receives the application's launch and termination and owns the floating dictation panel. The
// application object decides when the panel shows; this class decides how: created once, placed
// centred 80 pixels above the bottom of the usable screen area (beside a window it must keep clear
// of), shown without taking the focus, bottom edge held while the content changes size. Main
// thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    static constexpr int kBottomOffset = 80;
    // Between the panel at its widest and a window it keeps clear of.
    static constexpr int kGap = 24;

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

    // Places `window` (before it is shown) so that the panel at its widest fits beside it, and keeps
    // the panel clear of it whenever the panel shows while the window is visible: a window with
    // controls the user needs during a dictation (the first-run guide's test step).
    void placeBesidePanel(QWidget* window);

    FloatingPanel* floatingPanel() const { return m_floatingPanel.get(); }

    // Top-left of the panel of `size` on `area`: centred, kBottomOffset above the bottom. When
    // the panel there could grow to meet `keepClear`, it goes into the wider room beside that
    // window instead, where it can grow to its widest; with no such room it stays centred.
    static QPoint panelOrigin(const QRect& area, const QSize& size, const std::optional<QRect>& keepClear);
    // Top-left of a window whose frame is `frame` so that the widest panel fits to its right: the
    // two centred on `area` together; the window centred alone when the area is too narrow.
    static QPoint besidePanel(const QRect& area, const QSize& frame);

private:
    UpdateManager& m_updateManager;
    QString m_version;
    UpdateAlert m_updateAlert;
    bool m_launched = false;
    std::unique_ptr<FloatingPanel> m_floatingPanel;
    QPointer<QWidget> m_keepClear;
};
