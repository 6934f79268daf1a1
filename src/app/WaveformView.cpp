/*
 * Keeps the last input levels as a fixed-length list and draws one bar for each, gliding from the
 * previous heights to the new ones. setLevel() passes a changed level to appendLevel(), which
 * saves the old list, shifts in the new value and restarts the animation; each animation tick
 * repaints, and paintEvent() blends the two lists.
 */
#include "app/WaveformView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <cmath>

// At least one bar, as appendLevel() takes the first entry off the list.
WaveformView::WaveformView(int barCount, qreal spacing, QWidget* parent)
    : QWidget(parent), m_barCount(std::max(barCount, 1)), m_spacing(spacing), m_levels(m_barCount, 0.0),
      m_previous(m_levels), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("waveform"));
    setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks belong to the button around it
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(100);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

qreal WaveformView::barHeight(qreal level)
{
    // Levels up to 0.2 get the least height of 4; 0.5 gives 10.
    return std::max(level * kMaxBarHeight, kMinBarHeight);
}

void WaveformView::setBarColor(const QColor& color)
{
    m_color = color;
    update();
}

void WaveformView::setLevel(float level)
{
    if (level == m_level) return;
    m_level = level;
    appendLevel(level);
}

void WaveformView::reset(float level)
{
    m_animation->stop();
    m_level = level;
    m_levels = QList<qreal>(m_barCount, 0.0);
    m_previous = m_levels;
    update();
}

void WaveformView::appendLevel(float level)
{
    m_previous = m_levels;
    m_levels.removeFirst();
    // NaN and infinities count as silence; clamp alone would pass NaN through.
    const float safe = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    m_levels.append(static_cast<qreal>(safe));
    m_animation->stop();
    m_animation->start();
}

QSize WaveformView::sizeHint() const
{
    const qreal width = m_barCount * kBarWidth + (m_barCount - 1) * m_spacing;
    return QSize(qCeil(width), qCeil(kMaxBarHeight));
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // A stopped animation stands for the end of the transition, so after reset() the bars drop at
    // once.
    const qreal t = m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toReal() : 1.0;
    const qreal midY = height() / 2.0;
    for (int i = 0; i < m_barCount; ++i) {
        const qreal shown = m_previous[i] + (m_levels[i] - m_previous[i]) * t;
        const qreal h = barHeight(shown);
        painter.drawRoundedRect(QRectF(i * (kBarWidth + m_spacing), midY - h / 2, kBarWidth, h), 2, 2);
    }
}
