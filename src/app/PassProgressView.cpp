#include "app/PassProgressView.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFrameMs = 30;
constexpr int kSweepFrames = 50;       // one pass of the sliding segment: 1.5 s
constexpr double kSegmentShare = 0.3;  // of the groove

}  // namespace

PassProgressView::PassProgressView(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSweepFrames;
        update();
    });
}

void PassProgressView::setFraction(double fraction)
{
    const bool indeterminate = !(fraction >= 0);
    const double clamped = indeterminate ? 0 : std::min(fraction, 1.0);
    if (indeterminate == m_indeterminate && clamped == m_fraction) return;
    if (indeterminate && !m_indeterminate) m_step = 0;
    m_indeterminate = indeterminate;
    m_fraction = clamped;
    updateTimer();
    update();
}

void PassProgressView::setColors(const QColor& groove, const QColor& fill)
{
    m_groove = groove;
    m_fill = fill;
    update();
}

double PassProgressView::fillWidth(double fraction, int width)
{
    // Short of 1 the fill runs over the groove but its round right end, which a fill a hair short
    // of the whole would cover all but invisibly: a bar that looks full is one whose work is done.
    const double track = std::max(width - kHeight / 2.0, 0.0);
    return fraction >= 1 ? std::max(width, 0) : std::max(fraction, 0.0) * track;
}

void PassProgressView::updateTimer()
{
    if (m_indeterminate && isVisible()) m_timer->start();
    else m_timer->stop();
}

void PassProgressView::showEvent(QShowEvent* event)
{
    updateTimer();
    QWidget::showEvent(event);
}

void PassProgressView::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void PassProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, (height() - kHeight) / 2.0, width(), kHeight);
    QPainterPath groove;
    groove.addRoundedRect(bar, kHeight / 2.0, kHeight / 2.0);
    painter.fillPath(groove, m_groove);

    QRectF filled = bar;
    if (m_indeterminate) {
        const double segment = bar.width() * kSegmentShare;
        filled.setLeft(-segment + (bar.width() + segment) * m_step / kSweepFrames);
        filled.setWidth(segment);
    } else {
        filled.setWidth(fillWidth(m_fraction, width()));
    }
    if (filled.width() <= 0) return;
    // The fill keeps the groove's round ends: cut out of it rather than rounded on its own,
    // which would draw a sliver as a round blob.
    QPainterPath fill;
    fill.addRect(filled);
    painter.fillPath(groove.intersected(fill), m_fill);
}
