#include "app/FloatingPanel.h"

#include "app/PanelPinning.h"
#include "platform/x11/WindowHints.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FloatingPanel::FloatingPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("floatingPanel"));
    // Shown without activation and never focusable: the focused application must keep the
    // keyboard, or the paste would land in the panel.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    resize(400, 100);
}

void FloatingPanel::setContent(QWidget* content)
{
    if (m_content) {
        m_content->removeEventFilter(this);
        m_content->deleteLater();
        m_layout->removeWidget(m_content);
    }
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
        content->installEventFilter(this);
        fitContent();
    }
}

void FloatingPanel::fitContent()
{
    if (!m_content || m_fitting) return;
    m_fitting = true;
    const QSize size = m_content->sizeHint();
    setFrame(QRectF(QPointF(geometry().topLeft()), QSizeF(size)));
    m_fitting = false;
}

void FloatingPanel::setFrame(const QRectF& frame)
{
    const QRectF adjusted = PanelPinning::adjust(frame, geometry().height(), m_pinnedBottom);
    setGeometry(adjusted.toRect());
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The content asks for a new layout whenever its text or controls change size.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) fitContent();
    return QWidget::eventFilter(watched, event);
}

void FloatingPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    // A dark heads-up surface, translucent where a compositor shows what lies behind.
    painter.fillPath(path, QColor(28, 28, 32, 225));
    painter.setPen(QPen(QColor(255, 255, 255, 38), 1));
    painter.drawPath(path);
}

void FloatingPanel::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped, which is when the window manager reads the hints: a
    // transient helper wants no taskbar entry and must follow the user to every workspace.
    WindowHints::keepOffTaskbarOnAllWorkspaces(windowHandle());
    QWidget::showEvent(event);
}

void FloatingPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) m_dragOffset = event->globalPosition().toPoint() - geometry().topLeft();
    QWidget::mousePressEvent(event);
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        setFrame(QRectF(QPointF(event->globalPosition().toPoint() - *m_dragOffset), QSizeF(size())));
    QWidget::mouseMoveEvent(event);
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}
