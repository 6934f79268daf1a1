/*
 * Fills its whole one-pixel rectangle with a colour worked out from the current palette at each
 * repaint, so no colour is stored that could go stale.
 */
#include "windows/common/Divider.h"

#include "windows/common/WindowPalette.h"

#include <QPainter>

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), WindowPalette::fadedText(palette(), WindowPalette::kHairline));
}
