/*
 * Draws the windows' small symbols as vectors, so they follow the colour they are asked for.
 * apply() takes a button's text colour and asks icon() for the glyph, which returns a cached icon
 * or builds one from several calls to pixmap(). That sets up a transparent canvas scaled to the
 * drawing grid, on which draw() strokes or fills the shape.
 */
#include "windows/common/WindowGlyphs.h"

#include <QAbstractButton>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace WindowGlyphs {

namespace {

// Every glyph is drawn on a 24 × 24 grid and scaled to the requested size.
void draw(QPainter& p, Glyph glyph, const QColor& color)
{
    // The width is in grid units and scales with the glyph: 1.8 becomes 3.6 pixels at size 48.
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Copy:
        p.drawRoundedRect(QRectF(8.5, 8.5, 11, 12), 2, 2);
        // The rear sheet is left open where the front one overlaps it: the line ends at x = 5.5,
        // short of the front sheet's edge at 8.5.
        p.drawPolyline(QPolygonF{QPointF(15.5, 5.5), QPointF(15.5, 4.5), QPointF(5.5, 4.5), QPointF(4.5, 4.5),
                                 QPointF(4.5, 16.5), QPointF(5.5, 16.5)});
        break;
    case Glyph::Check:
        p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 6.5)});
        break;
    case Glyph::Speaker: {
        QPainterPath body;
        body.moveTo(3.5, 9);
        body.lineTo(7.5, 9);
        body.lineTo(12, 5);
        body.lineTo(12, 19);
        body.lineTo(7.5, 15);
        body.lineTo(3.5, 15);
        body.closeSubpath();
        p.setBrush(color);
        p.drawPath(body);
        p.setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock, so this
        // runs from -60° to +60° and bulges to the right, away from the speaker.
        p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(9, 4.5, 11, 15), -60 * 16, 120 * 16);
        break;
    }
    case Glyph::Stop:
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
        break;
    case Glyph::Play: {
        QPainterPath triangle;
        triangle.moveTo(7, 5);
        triangle.lineTo(19, 12);
        triangle.lineTo(7, 19);
        triangle.closeSubpath();
        p.setBrush(color);
        p.drawPath(triangle);
        break;
    }
    case Glyph::Eye: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        // A quadratic curve reaches only halfway to its control point: with its ends at y = 12 and
        // the control at 2, the upper lid peaks at y = 7, and the lower one mirrors it at 17.
        eye.quadTo(12, 2, 21.5, 12);
        eye.quadTo(12, 22, 2.5, 12);
        p.drawPath(eye);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        break;
    }
    case Glyph::Trash:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF{QPointF(9.5, 6.5), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(14.5, 6.5)});
        p.drawPolyline(QPolygonF{QPointF(6, 6.5), QPointF(7, 20), QPointF(17, 20), QPointF(18, 6.5)});
        p.drawLine(QPointF(10, 10), QPointF(10, 16.5));
        p.drawLine(QPointF(14, 10), QPointF(14, 16.5));
        break;
    case Glyph::Microphone:
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // Half a turn from nine o'clock through the bottom, ending at three. Its lowest point is y
        // = 18, where the stand begins.
        p.drawArc(QRectF(5.5, 6, 13, 12), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 18), QPointF(12, 21));
        p.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
        break;
    case Glyph::Document:
        p.drawPolygon(QPolygonF{QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(6, 21)});
        p.drawPolyline(QPolygonF{QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)});
        break;
    // Both signs share the disc and the horizontal bar; the plus adds a vertical one. The bars
    // centre on 12: 6.5 + 11 / 2 and 10.75 + 2.5 / 2.
    case Glyph::PlusCircle:
    case Glyph::MinusCircle: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        // The sign is white on the coloured disc, as on the platform's own add and remove badges.
        QColor sign(Qt::white);
        // The sign takes the disc's opacity, so it fades together with the disc in the disabled
        // icon.
        sign.setAlphaF(color.alphaF());
        p.setBrush(sign);
        p.drawRect(QRectF(6.5, 10.75, 11, 2.5));
        if (glyph == Glyph::PlusCircle) p.drawRect(QRectF(10.75, 6.5, 2.5, 11));
        break;
    }
    case Glyph::ArrowRight:
        p.drawLine(QPointF(4, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF{QPointF(13.5, 6.5), QPointF(19, 12), QPointF(13.5, 17.5)});
        break;
    case Glyph::Clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF{QPointF(12, 6.5), QPointF(12, 12), QPointF(16, 14.5)});
        break;
    }
}

}  // namespace

QPixmap pixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio)
{
    // The canvas is sized in device pixels, while the painter works in logical ones: size 24 at
    // ratio 2 gives 48 × 48 pixels, yet the scale below stays 24 / 24 = 1.
    QPixmap canvas(QSize(size, size) * devicePixelRatio);
    canvas.setDevicePixelRatio(devicePixelRatio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    draw(painter, glyph, color);
    return canvas;
}

QIcon icon(Glyph glyph, const QColor& color)
{
    // Rows of a long history each ask for the same few icons: draw each once. Main thread only.
    static QHash<std::pair<int, QRgb>, QIcon> drawn;
    // The colour is part of the key, alpha included, so a changed theme colour gets a new icon
    // instead of the old one.
    const std::pair<int, QRgb> key(static_cast<int>(glyph), color.rgba());
    if (const auto found = drawn.constFind(key); found != drawn.cend()) return *found;
    QIcon result;
    for (int size : {16, 24, 32, 48}) {
        result.addPixmap(pixmap(glyph, color, size), QIcon::Normal);
        QColor faded = color;
        // This replaces the colour's own alpha rather than multiplying it, so every disabled glyph
        // has the same opacity.
        faded.setAlphaF(0.35f);
        result.addPixmap(pixmap(glyph, faded, size), QIcon::Disabled);
    }
    drawn.insert(key, result);
    return result;
}

void apply(QAbstractButton* button, Glyph glyph)
{
    // The colour is read once, here; after a palette change the button keeps its old icon until
    // this is called again.
    button->setIcon(icon(glyph, button->palette().color(QPalette::ButtonText)));
}

// The window colour's lightness decides: #202020, at about 0.13, gets the lighter red, while
// exactly 0.5 already counts as light.
QColor destructive(const QPalette& palette)
{
    // A lighter red on dark windows keeps the contrast of the darker one on light windows.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? QColor(0xff, 0x6b, 0x60) : QColor(0xc4, 0x2b, 0x1c);
}

}  // namespace WindowGlyphs
