/*
 * Derives the shared text shades by taking the palette's window text colour and changing only its
 * alpha, so hue follows the desktop's palette.
 */
#include "windows/common/WindowPalette.h"

#include <QPalette>

namespace WindowPalette {

QColor fadedText(const QPalette& palette, float opacity)
{
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(opacity);
    return text;
}

QColor secondaryText(const QPalette& palette)
{
    return fadedText(palette, kSecondaryText);
}

QColor tertiaryText(const QPalette& palette)
{
    return fadedText(palette, kTertiaryText);
}

}  // namespace WindowPalette
