#include "windows/onboarding/OnboardingStyle.h"

#include "platform/l10n/L10n.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

namespace OnboardingStyle {

namespace {

QColor fade(const QPalette& palette, double opacity)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(float(opacity));
    return colour;
}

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
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor fill(Accent accent, const QPalette& palette)
{
    const bool dark = isDark(palette);
    switch (accent) {
    case Accent::Blue: return dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
    case Accent::Green: return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x34, 0xc7, 0x59);
    case Accent::Orange: return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
    case Accent::Red: return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
    case Accent::Gray: return fade(palette, 0.3);
    }
    return {};
}

QColor text(Accent accent, const QPalette& palette)
{
    const bool dark = isDark(palette);
    switch (accent) {
    case Accent::Blue: return dark ? QColor(0x40, 0x9c, 0xff) : QColor(0x00, 0x5f, 0xcc);
    case Accent::Green: return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x1e, 0x7f, 0x3b);
    case Accent::Orange: return dark ? QColor(0xff, 0xb3, 0x40) : QColor(0xb2, 0x5e, 0x00);
    case Accent::Red: return dark ? QColor(0xff, 0x69, 0x61) : QColor(0xc4, 0x1e, 0x14);
    case Accent::Gray: return fade(palette, 0.45);
    }
    return {};
}

void setFont(QWidget* widget, Font font)
{
    QFont f = widget->font();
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
    setTextColour(label, fade(label->palette(), 0.65));
}

void tertiary(QLabel* label)
{
    setTextColour(label, fade(label->palette(), 0.45));
}

void colour(QLabel* label, Accent accent)
{
    setTextColour(label, text(accent, label->palette()));
}

void setButtonAccent(QPushButton* button, Accent accent)
{
    const QColor base = fill(accent, button->palette());
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                         " border-radius: 7px; padding: 8px 22px; }"
                                         "QPushButton:hover { background-color: %2; }"
                                         "QPushButton:pressed { background-color: %3; }"
                                         "QPushButton:disabled { background-color: %4; color: rgba(255,255,255,150); }"
                                         "QPushButton:focus { outline: none; }")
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
    setFont(button, Font::Headline);
    // The desktop style pads its buttons little; give the text room as the prominent ones have.
    button->setMinimumSize(std::max(160, button->fontMetrics().horizontalAdvance(button->text()) + 44), 36);
    return button;
}

}  // namespace OnboardingStyle
