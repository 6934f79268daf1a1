/*
 * Supplies the building blocks the settings tabs are put together from. A tab first calls
 * scrollingColumn() for its layout, then adds sections to it and rows to those sections. ToneLabel
 * is the one part that stays active afterwards: it recolours itself when the palette or its parent
 * changes.
 */
#include "windows/settings/SettingsStyle.h"

#include "base/L10n.h"
#include "windows/common/WheelGuard.h"
#include "windows/common/WindowPalette.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SettingsStyle {

namespace {

// Judged by the window background, not by a theme name: a background of #202020 has a lightness of
// about 0.13 and counts as dark.
bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace

ToneLabel::ToneLabel(const QString& text, Tone tone, double fontScale, QWidget* parent) : QLabel(text, parent), m_tone(tone)
{
    setWordWrap(true);
    // A scale of 1.0 sets no font at all, so the label goes on following its parent's. Otherwise
    // the size is fixed here: 10 points at 0.9 give 9.
    if (fontScale != 1.0) {
        QFont font = this->font();
        font.setPointSizeF(font.pointSizeF() * fontScale);
        setFont(font);
    }
    applyTone();
}

void ToneLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new parent can bring another palette, so moving the label counts as a theme change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTone();
}

void ToneLabel::applyTone()
{
    // The label's own text role is overridden, so the theme is read from its surroundings.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    // Chooses within the status colours: the lighter variant of each for dark backgrounds, the
    // deeper one for light. The two faded tones are worked out from the palette instead.
    const bool dark = isDark(base);
    QColor color;
    switch (m_tone) {
    case Tone::Secondary: color = WindowPalette::secondaryText(base); break;
    case Tone::Tertiary: color = WindowPalette::tertiaryText(base); break;
    case Tone::Error: color = dark ? QColor(0xff, 0x7b, 0x6e) : QColor(0xc6, 0x28, 0x28); break;
    case Tone::Warning: color = dark ? QColor(0xff, 0xb3, 0x4d) : QColor(0xb4, 0x5a, 0x00); break;
    case Tone::Success: color = dark ? QColor(0x6f, 0xcf, 0x7c) : QColor(0x2e, 0x7d, 0x32); break;
    }
    if (palette().color(QPalette::WindowText) == color) return;  // setting it sends PaletteChange again
    QPalette own = palette();
    own.setColor(QPalette::WindowText, color);
    setPalette(own);
}

Section::Section(const char* headerKey, const char* footerKey, const QString& objectName, QWidget* parent)
    : QGroupBox(L10n::text(headerKey), parent)
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    // Rows get a layout of their own above the footer, so rows added later still land before the
    // footer text.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);
    if (footerKey) {
        m_footer = new ToneLabel(L10n::text(footerKey), ToneLabel::Tone::Secondary, 0.9, this);
        m_footer->setObjectName(objectName + QStringLiteral("Footer"));
        layout->addWidget(m_footer);
    }
}

void Section::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

void Section::addRow(QLayout* row)
{
    m_rows->addLayout(row);
}

QBoxLayout* labelledRow(const QString& label, QWidget* trailing, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(label, parent);
    // The buddy ties the text to its control, for assistive tools and for a shortcut letter in the
    // label.
    title->setBuddy(trailing);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(trailing);
    return row;
}

QVBoxLayout* scrollingColumn(QWidget* tab)
{
    // The tab must not have a layout yet, as this one becomes its layout. The column returned
    // belongs to the inner content widget.
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(tab);
    // The content takes the width of the visible area, so long texts wrap. With the horizontal bar
    // off, anything wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    WheelGuard::protect(scroll);
    return column;
}

}  // namespace SettingsStyle
