/*
 * Draws a ring of spokes and, at each timer tick, moves the brightest one a place on. The timer
 * runs only between showEvent() and hideEvent(), so a hidden spinner keeps its place and costs no
 * repaints.
 */
#include "app/SpinnerView.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kSpokes = 8;
}

SpinnerView::SpinnerView(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(diameter, diameter);
    m_timer->setInterval(90);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void SpinnerView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void SpinnerView::showEvent(QShowEvent* event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void SpinnerView::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void SpinnerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = m_diameter / 2.0;
    QColor color = m_color;
    for (int i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps the dividend from going negative. With m_step 2, spoke 1 has age 1
        // and alpha 0.89, spoke 3 has age 7 and alpha 0.23, the faintest.
        const int age = (m_step - i + kSpokes) % kSpokes;  // 0 = the leading spoke
        color.setAlphaF(1.0 - age * 0.11);
        painter.setPen(QPen(color, std::max(1.5, radius / 4.5), Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.92));
        painter.restore();
    }
}
