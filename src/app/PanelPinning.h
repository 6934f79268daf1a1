#pragma once

#include <QRectF>

#include <optional>

// Keeps the floating panel's bottom edge in place while its content grows or shrinks, so the
// text rises upwards instead of running off the bottom of the screen. Coordinates are Qt's
// (y grows downwards), so the held edge is the frame's bottom y.
namespace PanelPinning {

// The frame to apply for a requested one. A request whose height differs from the current height
// by more than half a pixel keeps the pinned bottom; anything else is a move and re-pins the
// panel at the requested place. Without a pin the request passes unchanged.
QRectF adjust(const QRectF& requested, qreal currentHeight, std::optional<qreal>& pinnedBottom);

}  // namespace PanelPinning
