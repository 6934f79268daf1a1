#include "app/AppDelegate.h"

#include "windows/common/AppIcons.h"
#include "app/FloatingPanel.h"
#include "dictation/UpdateManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDelegate, "com.parlanscribe.AppDelegate")

AppDelegate::AppDelegate(UpdateManager& updateManager, QString version, QObject* parent)
    : QObject(parent), m_updateManager(updateManager), m_version(std::move(version))
{
    QTimer::singleShot(0, this, &AppDelegate::applicationDidFinishLaunching);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched) return;
    m_launched = true;
    const QIcon icon = AppIcons::icon(QStringLiteral("AppIcon"));
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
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
    panel.unpin();
    panel.setContent(content);  // fits the panel to the content's size
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = panel.size();
        const QPoint origin(area.center().x() + 1 - size.width() / 2, area.bottom() + 1 - kBottomOffset - size.height());
        panel.setFrame(QRectF(QPointF(origin), QSizeF(size)));
    }
    panel.pinBottom();
    panel.show();
    panel.raise();
    qCDebug(lcDelegate) << "Panel shown at" << panel.geometry();
}

void AppDelegate::hidePanel()
{
    if (!m_floatingPanel) return;
    m_floatingPanel->unpin();
    m_floatingPanel->hide();
}
