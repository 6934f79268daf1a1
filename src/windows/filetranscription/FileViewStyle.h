#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QPainter;
class QProgressBar;
class QPushButton;
class QRectF;
class QWidget;

// Colours, fonts and icons shared by the file-transcription window's views. Everything derives
// from the widget's palette or is a saturated signal colour that reads on light and dark themes,
// so the views follow the desktop theme; callers redo icons on a palette change.
namespace FileViewStyle {

QColor blue();
QColor green();
QColor red();
QColor orange();
// The palette's window text faded to the secondary and tertiary levels.
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);
QColor accent(const QWidget* widget);

void setTextColor(QWidget* widget, const QColor& color);
void setCaption(QWidget* widget, double scale = 0.88);
void setHeadline(QWidget* widget);

// A monochrome theme icon ("list-add-symbolic" …) painted in one colour at the given size, so
// symbolic icons keep their contrast in dark themes. Falls back to the same icon uncoloured.
QPixmap symbol(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, const QColor& color, int size = 16);

// A small indeterminate progress indicator.
QProgressBar* spinner(const QString& objectName, QWidget* parent);
QWidget* divider(QWidget* parent);
QPushButton* flatButton(const QString& objectName, QWidget* parent);

// The rounded outline of a drop target: dashed and faded while idle; solid, in the accent colour
// and lightly filled while a file drag hovers over it.
void paintDropTarget(QPainter& painter, const QRectF& rect, qreal radius, bool targeted, const QWidget* widget,
                     qreal idleWidth, qreal dashOn, qreal dashOff);

}  // namespace FileViewStyle
