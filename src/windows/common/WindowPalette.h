#pragma once

#include <QColor>

class QPalette;

// The colours every window shares, written once. Text levels derive from the palette in force, so
// they follow the desktop between light and dark; the signal colours read on both.
namespace WindowPalette {

// How strongly the window text shows: secondary and tertiary texts, and hairline rules.
inline constexpr float kSecondaryText = 0.65f;
inline constexpr float kTertiaryText = 0.45f;
inline constexpr float kHairline = 0.18f;

// Success and done marks.
inline const QColor kGreen(0x2e, 0x9d, 0x4a);

// The palette's window text at `opacity`.
QColor fadedText(const QPalette& palette, float opacity);
QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);

}  // namespace WindowPalette
