/*
 * Scales the label's current font and sets the alpha of its text colour. A second call shrinks the
 * text again (10 pt at 0.8 gives 8, then 6.4) but replaces the opacity.
 */
#include "windows/common/LabelStyle.h"

#include <QLabel>

namespace LabelStyle {

void fade(QLabel* label, double sizeFactor, double opacity)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * sizeFactor);
    label->setFont(font);
    QPalette palette = label->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(opacity);
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace LabelStyle
