/*
 * Paints a step's picture with QPainter from shapes sized as fractions of the widget's width. The
 * setters only store a value and ask for a repaint; paintEvent then picks the drawing helpers for
 * the current shape and accent. While pulsing, an endless animation writes the opacity that
 * paintEvent applies to the whole picture. The circled shapes are painted in two layers, an accent
 * disc first and a white glyph over it, so that order matters.
 */
#include "windows/onboarding/StepSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

// Half a pulse, from full to dimmest; setPulsing doubles it for the way out and back.
constexpr int kPulseMs = 1000;

// Bars of a sound wave centred in `area`, as fractions of its height.
void drawBars(QPainter& painter, const QRectF& area, const QColor& colour)
{
    static constexpr double heights[] = {0.35, 0.7, 1.0, 0.55, 0.8, 0.4, 0.25};
    const int count = int(std::size(heights));
    // Each bar gets an equal slot and fills 55 % of it, centred. An area 70 wide gives slots of
    // 10, bars of 5.5 and 2.25 free on either side.
    const double step = area.width() / count;
    const double width = step * 0.55;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int i = 0; i < count; ++i) {
        const double h = area.height() * heights[i];
        const QRectF bar(area.left() + i * step + (step - width) / 2, area.center().y() - h / 2, width, h);
        painter.drawRoundedRect(bar, width / 2, width / 2);
    }
}

void drawMicrophone(QPainter& painter, const QRectF& r, const QColor& colour)
{
    // Both directions are measured in widths, which holds because the constructor fixes the widget
    // to a square.
    const double w = r.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QRectF capsule(r.center().x() - w * 0.17, r.top() + w * 0.04, w * 0.34, w * 0.56);
    painter.drawRoundedRect(capsule, w * 0.17, w * 0.17);
    QPen pen(colour, w * 0.07, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF cradle(r.center().x() - w * 0.29, r.top() + w * 0.2, w * 0.58, w * 0.56);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: starting
    // at 180° and sweeping 180° draws the lower half, a cradle open at the top.
    painter.drawArc(cradle, 180 * 16, 180 * 16);
    painter.drawLine(QPointF(r.center().x(), cradle.bottom()), QPointF(r.center().x(), r.top() + w * 0.92));
    painter.drawLine(QPointF(r.center().x() - w * 0.18, r.top() + w * 0.92), QPointF(r.center().x() + w * 0.18, r.top() + w * 0.92));
}

void drawKeyboard(QPainter& painter, const QRectF& r, const QColor& colour)
{
    const double w = r.width();
    const QRectF body(r.left() + w * 0.02, r.top() + w * 0.2, w * 0.96, w * 0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(body, w * 0.1, w * 0.1);
    painter.setBrush(Qt::white);
    const double key = w * 0.1, gap = w * 0.045;
    const double left = body.left() + (body.width() - (7 * key + 6 * gap)) / 2;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 7; ++col)
            painter.drawRoundedRect(QRectF(left + col * (key + gap), body.top() + w * 0.08 + row * (key + gap), key, key),
                                    key * 0.2, key * 0.2);
    // The long key starts 1.5 columns in and spans four keys with their three gaps, which leaves
    // 1.5 columns after it: 1.5 + 4 + 1.5 = 7, centred under the rows above.
    painter.drawRoundedRect(QRectF(left + 1.5 * (key + gap), body.top() + w * 0.08 + 2 * (key + gap), 4 * key + 3 * gap, key),
                            key * 0.2, key * 0.2);
}

void drawCircle(QPainter& painter, const QRectF& r, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // One pixel in from the edge, so the smoothed rim is not cut off by the widget's bounds.
    painter.drawEllipse(r.adjusted(1, 1, -1, -1));
}

void drawArrowDown(QPainter& painter, const QRectF& r)
{
    const double w = r.width();
    QPen pen(Qt::white, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The arrow is laid out from the centre; shaft and head meet near the same point, 0.22 and
    // 0.23 of the width below it.
    const QPointF c = r.center();
    painter.drawLine(QPointF(c.x(), c.y() - w * 0.24), QPointF(c.x(), c.y() + w * 0.22));
    QPainterPath head;
    head.moveTo(c.x() - w * 0.18, c.y() + w * 0.05);
    head.lineTo(c.x(), c.y() + w * 0.23);
    head.lineTo(c.x() + w * 0.18, c.y() + w * 0.05);
    painter.drawPath(head);
}

// A processor: a square with three pins on each side.
void drawChip(QPainter& painter, const QRectF& r)
{
    const double w = r.width();
    const QPointF c = r.center();
    // The pins sit at -0.1, 0 and 0.1 of the width, inside the body's half side of 0.17, and end
    // at 0.17 + 0.07 = 0.24 from the centre, well within the disc's radius of about 0.5.
    const double half = w * 0.17, pin = w * 0.07, spread = w * 0.1;
    painter.setPen(QPen(Qt::white, w * 0.045, Qt::SolidLine, Qt::RoundCap));
    for (int i = -1; i <= 1; ++i) {
        const double along = i * spread;
        painter.drawLine(QPointF(c.x() + along, c.y() - half - pin), QPointF(c.x() + along, c.y() - half));
        painter.drawLine(QPointF(c.x() + along, c.y() + half), QPointF(c.x() + along, c.y() + half + pin));
        painter.drawLine(QPointF(c.x() - half - pin, c.y() + along), QPointF(c.x() - half, c.y() + along));
        painter.drawLine(QPointF(c.x() + half, c.y() + along), QPointF(c.x() + half + pin, c.y() + along));
    }
    painter.setPen(QPen(Qt::white, w * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half), w * 0.04, w * 0.04);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(c.x() - half * 0.4, c.y() - half * 0.4, half * 0.8, half * 0.8));
}

void drawCheckmark(QPainter& painter, const QRectF& r)
{
    const double w = r.width();
    QPen pen(Qt::white, w * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(r.left() + w * 0.28, r.top() + w * 0.52);
    tick.lineTo(r.left() + w * 0.44, r.top() + w * 0.67);
    tick.lineTo(r.left() + w * 0.72, r.top() + w * 0.35);
    painter.drawPath(tick);
}

void drawExclamationTriangle(QPainter& painter, const QRectF& r, const QColor& colour)
{
    const double w = r.width();
    QPainterPath triangle;
    triangle.moveTo(r.center().x(), r.top() + w * 0.06);
    triangle.lineTo(r.right() - w * 0.02, r.bottom() - w * 0.08);
    triangle.lineTo(r.left() + w * 0.02, r.bottom() - w * 0.08);
    triangle.closeSubpath();
    // The outline has the fill's colour: its round joins soften the corners, and it widens the
    // triangle by half the pen, 0.04 of the width.
    painter.setPen(QPen(colour, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(triangle);
    painter.setPen(QPen(Qt::white, w * 0.11, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(r.center().x(), r.top() + w * 0.36), QPointF(r.center().x(), r.top() + w * 0.6));
    // With a round cap a single point comes out as a dot as wide as the pen, the lower part of the
    // exclamation mark.
    painter.drawPoint(QPointF(r.center().x(), r.top() + w * 0.76));
}

}  // namespace

StepSymbol::StepSymbol(Shape shape, int size, OnboardingStyle::Accent accent, QWidget* parent)
    : QWidget(parent), m_shape(shape), m_accent(accent)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void StepSymbol::setShape(Shape shape)
{
    if (m_shape == shape) return;
    m_shape = shape;
    update();
}

void StepSymbol::setAccent(OnboardingStyle::Accent accent)
{
    if (m_accent == accent) return;
    m_accent = accent;
    update();
}

void StepSymbol::setPulsing(bool pulsing)
{
    // Asking again for the present state changes nothing, so repeated calls while recording do not
    // restart the fade from the beginning.
    if (pulsing == isPulsing()) return;
    if (!pulsing) {
        // Deleting the animation also stops it. It may have been halfway through a fade, so the
        // opacity must be put back to full or the symbol would stay dim.
        delete m_pulse;
        m_pulse = nullptr;
        m_opacity = 1.0;
        update();
        return;
    }
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(2 * kPulseMs);
    // Starts and ends at full opacity, so the loop repeats without a jump. The easing is
    // symmetric, which puts the dimmest point, 0.35, at half of the 2000 ms.
    m_pulse->setKeyValueAt(0, 1.0);
    m_pulse->setKeyValueAt(0.5, 0.35);
    m_pulse->setKeyValueAt(1, 1.0);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    // Minus one loops without end; only setPulsing(false) or the symbol's own deletion stops it.
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
    m_pulse->start();
}

bool StepSymbol::isPulsing() const
{
    // The animation's existence is the state itself, so there is no separate flag to keep in step.
    return m_pulse != nullptr;
}

void StepSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so disc and glyph fade together.
    painter.setOpacity(m_opacity);
    const QRectF r = QRectF(rect());
    // Looked up at each paint rather than stored, so a new accent or palette shows with the next
    // repaint.
    const QColor colour = OnboardingStyle::fill(m_accent, palette());
    switch (m_shape) {
    case Shape::WaveformCircle:
        drawCircle(painter, r, colour);
        // Keeps the bars inside the disc: the insets leave 60 % of the width and 44 % of the
        // height, 36 by 26.4 for a symbol of 60.
        drawBars(painter, r.adjusted(r.width() * 0.2, r.height() * 0.28, -r.width() * 0.2, -r.height() * 0.28), Qt::white);
        break;
    case Shape::Microphone: drawMicrophone(painter, r, colour); break;
    case Shape::Keyboard: drawKeyboard(painter, r, colour); break;
    case Shape::ArrowDownCircle:
        drawCircle(painter, r, colour);
        drawArrowDown(painter, r);
        break;
    case Shape::ChipCircle:
        drawCircle(painter, r, colour);
        drawChip(painter, r);
        break;
    // Without a disc the bars use the full width and 76 % of the height.
    case Shape::Waveform: drawBars(painter, r.adjusted(0, r.height() * 0.12, 0, -r.height() * 0.12), colour); break;
    case Shape::CheckmarkCircle:
        drawCircle(painter, r, colour);
        drawCheckmark(painter, r);
        break;
    case Shape::ExclamationTriangle: drawExclamationTriangle(painter, r, colour); break;
    }
}
