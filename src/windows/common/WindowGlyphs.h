#pragma once

#include <QColor>
#include <QIcon>

class QAbstractButton;

// Small line icons drawn in code in a given colour, so icon-only buttons show on every desktop
// (an icon theme may be missing, as on a bare X session) and follow light and dark palettes:
// a view draws them in its palette's button-text colour and draws them again when the palette
// changes.
namespace WindowGlyphs {

enum class Glyph {
    Copy,
    Check,
    Speaker,
    Stop,
    Play,
    Eye,
    Trash,
    Microphone,
    Document,
    PlusCircle,
    MinusCircle,
    ArrowRight,
    Clock,
};

QIcon icon(Glyph glyph, const QColor& color);
QPixmap pixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// The button's icon in its own palette's button-text colour.
void apply(QAbstractButton* button, Glyph glyph);
// A colour for destructive controls and error texts that reads on light and dark backgrounds.
QColor destructive(const QPalette& palette);

}  // namespace WindowGlyphs
