/*
 * Handles the start and end of the application and places the dictation panel on screen. The
 * constructor defers launch to the event loop and ties the quit signal to hiding the panel. Each
 * show sets the content first, because the position is computed from the resulting size, and pins
 * the bottom last. The window remembered by placeBesidePanel is taken into account by later shows.
 */
#include "app/AppDelegate.h"

#include "windows/common/AppIcons.h"
#include "app/FloatingPanel.h"
#include "app/TranscriptionView.h"
#include "dictation/UpdateManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDelegate, "com.parlanscribe.AppDelegate")

AppDelegate::AppDelegate(UpdateManager& updateManager, QString version, QObject* parent)
    : QObject(parent), m_updateManager(updateManager), m_version(std::move(version))
{
    QTimer::singleShot(0, this, &AppDelegate::applicationDidFinishLaunching);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

// Defined here because the unique_ptr's deleter needs the complete FloatingPanel, which the header
// only forward-declares.
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched) return;
    m_launched = true;
    const QIcon icon = AppIcons::icon(QStringLiteral("AppIcon"));
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
    // Connected before start() so that a check finishing early still reaches the alert.
    connect(&m_updateManager, &UpdateManager::checkFinished, this,
            [this](const UpdateCheckResult& result) { m_updateAlert.show(result, m_version); });
    m_updateManager.start();
}

void AppDelegate::applicationWillTerminate()
{
    hidePanel();
}

void AppDelegate::showPanel(QWidget* content)
{
    if (!m_floatingPanel) m_floatingPanel = std::make_unique<FloatingPanel>();
    FloatingPanel& panel = *m_floatingPanel;
    // Releases the pin of an earlier show, as size and position are about to change.
    panel.unpin();
    panel.setContent(content);  // fits the panel to the content's size
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        std::optional<QRect> keepClear;
        // The QPointer turns null once the window is deleted; a hidden or minimised window leaves
        // the panel centred.
        if (m_keepClear && m_keepClear->isVisible() && !m_keepClear->isMinimized()) keepClear = m_keepClear->frameGeometry();
        const QPoint origin = panelOrigin(screen->availableGeometry(), panel.size(), keepClear);
        panel.setFrame(QRectF(QPointF(origin), QSizeF(panel.size())));
    }
    panel.pinBottom();
    panel.show();
    panel.raise();
    qCDebug(lcDelegate) << "Panel shown at" << panel.geometry();
}

void AppDelegate::placeBesidePanel(QWidget* window)
{
    if (!window) return;
    m_keepClear = window;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(besidePanel(screen->availableGeometry(), window->frameGeometry().size()));
}

QPoint AppDelegate::panelOrigin(const QRect& area, const QSize& size, const std::optional<QRect>& keepClear)
{
    // The panel keeps its left edge and bottom while its content grows: up to the widest and
    // tallest content, rightwards and upwards.
    constexpr int widest = TranscriptionView::kMaximumWidth;
    constexpr int tallest = TranscriptionView::kMaximumHeight;
    // QRect's bottom is inclusive, hence the + 1: on a 1920 by 1080 area at (0, 0) a 400 by 100
    // panel gets (760, 900).
    const int bottom = area.bottom() + 1 - kBottomOffset;
    QPoint origin(area.center().x() + 1 - size.width() / 2, bottom - size.height());
    if (!keepClear) return origin;
    const QRect reach(origin.x(), bottom - std::max(tallest, size.height()), std::max(widest, size.width()),
                      std::max(tallest, size.height()));
    if (!reach.intersects(keepClear->adjusted(-kGap, -kGap, kGap, kGap))) return origin;
    // With an area from x 0 to 1919 and a window from 100 to 899, the left room is 76 and the
    // right room 996, starting at 924.
    const int leftRoom = keepClear->left() - kGap - area.left();
    const int rightRoom = area.right() + 1 - (keepClear->right() + 1 + kGap);
    const int room = std::max(leftRoom, rightRoom);
    // Past this check the room holds the widest panel, so the clamp's upper bound cannot fall
    // below its lower one, as std::clamp requires.
    if (room < std::max(widest, size.width())) return origin;
    const int roomLeft = rightRoom >= leftRoom ? keepClear->right() + 1 + kGap : area.left();
    // Centred in the room as far as its growth allows.
    origin.setX(std::clamp(roomLeft + (room - size.width()) / 2, roomLeft, roomLeft + room - std::max(widest, size.width())));
    return origin;
}

QPoint AppDelegate::besidePanel(const QRect& area, const QSize& frame)
{
    constexpr int widest = TranscriptionView::kMaximumWidth;
    const int together = frame.width() + kGap + widest;
    // A window taller than the area starts at the area's top edge, not above it.
    const int top = area.top() + std::max(0, (area.height() - frame.height()) / 2);
    if (together > area.width()) return QPoint(area.left() + std::max(0, (area.width() - frame.width()) / 2), top);
    return QPoint(area.left() + (area.width() - together) / 2, top);
}

void AppDelegate::hidePanel()
{
    if (!m_floatingPanel) return;
    m_floatingPanel->unpin();
    m_floatingPanel->hide();
}
