/*
 * Turns an accent or a text style into concrete colours, fonts and style sheets for the guide's
 * widgets. fill and text choose from one table by the lightness of the palette's window colour,
 * and take gray from WindowPalette instead. The label helpers write the resulting colour into the
 * label's own palette, while the button helpers combine a font, a minimum size and, for prominent
 * buttons, a style sheet built from fill.
 */
#include "windows/onboarding/OnboardingStyle.h"

#include "base/L10n.h"
#include "windows/common/WindowPalette.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

namespace OnboardingStyle {

namespace {

// Changes a copy of the label's palette and sets it back, so the other colour roles keep their
// values.
void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

}  // namespace

bool isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so 128 splits the range in half.
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace {

// Per accent: the fill on a light and on a dark window, then the text colour on each (text needs
// more contrast against the window than a filled shape does).
struct AccentColours {
    QRgb lightFill, darkFill, lightText, darkText;
};
// Indexed by the accent's numeric value, so the rows must stay in the enum's order.
constexpr AccentColours kAccents[] = {
    {0x007aff, 0x0a84ff, 0x005fcc, 0x409cff},  // Blue
    {0x34c759, 0x30d158, 0x1e7f3b, 0x30d158},  // Green
    {0xff9500, 0xff9f0a, 0xb25e00, 0xffb340},  // Orange
    {0xff3b30, 0xff453a, 0xc41e14, 0xff6961},  // Red
};
// Gray must directly follow the coloured accents: its value, 4, equals the number of rows. The
// check compares the count alone, not the order of the rows.
static_assert(std::size(kAccents) == std::size_t(Accent::Gray), "one row per coloured accent");

}  // namespace

QColor fill(Accent accent, const QPalette& palette)
{
    // Gray has to leave before the lookup, as its index lies one past the table's last row.
    if (accent == Accent::Gray) return WindowPalette::fadedText(palette, 0.3f);
    const AccentColours& c = kAccents[std::size_t(accent)];
    // fromRgb ignores the alpha byte, so table values written without one still give opaque
    // colours.
    return QColor::fromRgb(isDark(palette) ? c.darkFill : c.lightFill);
}

QColor text(Accent accent, const QPalette& palette)
{
    if (accent == Accent::Gray) return WindowPalette::tertiaryText(palette);
    const AccentColours& c = kAccents[std::size_t(accent)];
    return QColor::fromRgb(isDark(palette) ? c.darkText : c.lightText);
}

// Sizes are factors of the widget's current font, so a second call scales the result of the first:
// Title turns 10 points into 17.5, and once more into about 30.6.
void setFont(QWidget* widget, Font font)
{
    QFont f = widget->font();
    // pointSizeF is -1 for a font sized in pixels; 10 points then serve as the base.
    const double base = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    switch (font) {
    case Font::LargeTitle:
        f.setPointSizeF(base * 2.2);
        f.setWeight(QFont::Bold);
        break;
    case Font::Title:
        f.setPointSizeF(base * 1.75);
        f.setWeight(QFont::DemiBold);
        break;
    case Font::Title3:
        f.setPointSizeF(base * 1.3);
        break;
    case Font::Headline:
        f.setWeight(QFont::DemiBold);
        f.setPointSizeF(base * 1.05);
        break;
    case Font::Body:
        break;
    case Font::Caption:
        f.setPointSizeF(base * 0.88);
        break;
    }
    widget->setFont(f);
}

void secondary(QLabel* label)
{
    setTextColour(label, WindowPalette::secondaryText(label->palette()));
}

void tertiary(QLabel* label)
{
    setTextColour(label, WindowPalette::tertiaryText(label->palette()));
}

void colour(QLabel* label, Accent accent)
{
    setTextColour(label, text(accent, label->palette()));
}

void setButtonAccent(QPushButton* button, Accent accent)
{
    const QColor base = fill(accent, button->palette());
    // The disabled colour is the same fill made translucent, which name() cannot express, so it is
    // put together as rgba text: 0x007aff becomes rgba(0,122,255,110).
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                         " border-radius: 7px; padding: 8px 22px; }"
                                         "QPushButton:hover { background-color: %2; }"
                                         "QPushButton:pressed { background-color: %3; }"
                                         "QPushButton:disabled { background-color: %4; color: rgba(255,255,255,150); }"
                                         "QPushButton:focus { border: 2px solid rgba(255,255,255,170); }")
                              .arg(base.name(), base.lighter(112).name(), base.darker(115).name(),
                                   QStringLiteral("rgba(%1,%2,%3,110)").arg(base.red()).arg(base.green()).arg(base.blue())));
}

QPushButton* prominentButton(const char* key, const QString& objectName, QWidget* parent, Accent accent)
{
    auto* button = new QPushButton(L10n::text(key), parent);
    button->setObjectName(objectName);
    setFont(button, Font::Headline);
    setButtonAccent(button, accent);
    button->setMinimumSize(160, 36);
    button->setDefault(true);
    return button;
}

QPushButton* borderedButton(const char* key, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(L10n::text(key), parent);
    button->setObjectName(objectName);
    // Set before the width is measured below, since the metrics follow the button's font. The 44
    // equals the prominent style's 22 pixels of padding on both sides: a text 100 wide stays at
    // the minimum of 160, one of 150 gets 194.
    setFont(button, Font::Headline);
    // The desktop style pads its buttons little; give the text room as the prominent ones have.
    button->setMinimumSize(std::max(160, button->fontMetrics().horizontalAdvance(button->text()) + 44), 36);
    return button;
}

}  // namespace OnboardingStyle
