/*
 * Gives the window's views their shared colours, fonts, icons and small controls as stateless
 * functions. Colour helpers read the widget's palette at the moment of the call, and the setters
 * write a changed copy of the palette or font back to the widget. Icons are theme shapes
 * recoloured into pixmaps, so a later palette change does not reach them until they are made
 * again.
 */
#include "windows/filetranscription/FileViewStyle.h"

#include "windows/common/Divider.h"
#include "windows/common/WindowPalette.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>

namespace FileViewStyle {

QColor blue() { return QColor(0x2f, 0x7d, 0xe1); }
QColor green() { return WindowPalette::kGreen; }
QColor red() { return QColor(0xd6, 0x3c, 0x33); }
QColor orange() { return QColor(0xe0, 0x80, 0x10); }

QColor secondary(const QWidget* widget) { return WindowPalette::secondaryText(widget->palette()); }
QColor tertiary(const QWidget* widget) { return WindowPalette::tertiaryText(widget->palette()); }
QColor accent(const QWidget* widget) { return widget->palette().color(QPalette::Highlight); }

void setTextColor(QWidget* widget, const QColor& color)
{
    // Three roles are set because widgets differ in the one they draw text with: labels use
    // WindowText, buttons ButtonText and text views Text.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setCaption(QWidget* widget, double scale)
{
    // Scales the font the widget has now, so a second call shrinks it again: 10 pt becomes 8.8,
    // then 7.744.
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    widget->setFont(font);
}

void setHeadline(QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

QPixmap symbol(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    const QIcon icon = QIcon::fromTheme(name);
    QPixmap pixmap = icon.pixmap(QSize(size, size), devicePixelRatio);
    // A painter cannot open a null pixmap, so an icon the theme lacks returns here.
    if (pixmap.isNull()) return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's alpha and replaces its colours, which leaves the shape in one flat
    // colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

QIcon symbolIcon(const QString& name, const QColor& color, int size)
{
    QIcon icon;
    // One pixmap per scale, up to 16 and 32 device pixels for size 16, keeps the icon sharp on
    // high-density screens.
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = symbol(name, color, size, ratio);
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    return icon.isNull() ? QIcon::fromTheme(name) : icon;
}

QProgressBar* spinner(const QString& objectName, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 8);
    return bar;
}

QWidget* divider(QWidget* parent)
{
    return new Divider(parent);
}

QPushButton* flatButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void paintDropTarget(QPainter& painter, const QRectF& rect, qreal radius, bool targeted, const QWidget* widget,
                     qreal idleWidth, qreal dashOn, qreal dashOff)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = targeted ? 2.0 : idleWidth;
    // Stroked inside the edge, as the outline of the area it belongs to.
    const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    const QColor accentColor = accent(widget);
    if (targeted) {
        QColor fill = accentColor;
        fill.setAlphaF(0.1f);
        painter.fillPath(path, fill);
    }
    QColor line = targeted ? accentColor : widget->palette().color(QPalette::WindowText);
    if (!targeted) line.setAlphaF(0.3f);
    QPen pen(line, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // Dash lengths arrive in pixels but QPen counts in pen widths: 6 at width 1.5 becomes 4.
    // idleWidth must therefore not be zero.
    if (!targeted) pen.setDashPattern({dashOn / width, dashOff / width});
    painter.setPen(pen);
    painter.drawPath(path);
}

}  // namespace FileViewStyle
