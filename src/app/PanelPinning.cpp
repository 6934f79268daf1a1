/*
 * Works out the panel's frame from a request and a pin the caller keeps between calls.
 */
#include "app/PanelPinning.h"

#include <cmath>

namespace PanelPinning {

QRectF adjust(const QRectF& requested, qreal currentHeight, std::optional<qreal>& pinnedBottom)
{
    if (!pinnedBottom) return requested;
    QRectF frame = requested;
    // With the pin at 500, a height going from 100 to 120 puts the top at 380.
    if (std::abs(requested.height() - currentHeight) > 0.5) frame.moveBottom(*pinnedBottom);
    else pinnedBottom = requested.bottom();
    return frame;
}

}  // namespace PanelPinning
