#pragma once

#include <QGroupBox>
#include <QLabel>

class QBoxLayout;
class QLayout;
class QVBoxLayout;

// The look shared by the settings tabs: sections with a header and a footer, secondary and
// coloured texts. Colours come from the palette in force and follow it when the desktop switches
// between light and dark.
namespace SettingsStyle {

// A text in one of the settings' tones: faded (secondary, tertiary) or a status colour that stays
// readable on light and dark backgrounds.
class ToneLabel final : public QLabel {
    Q_OBJECT
public:
    enum class Tone { Secondary, Tertiary, Error, Warning, Success };
    ToneLabel(const QString& text, Tone tone, double fontScale, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();
    Tone m_tone;
};

// A grouped section: the header as the group's title, its rows, and a footer text under them.
class Section final : public QGroupBox {
    Q_OBJECT
public:
    // `footerKey` may be null (no footer) or empty (a footer whose text the tab sets).
    Section(const char* headerKey, const char* footerKey, const QString& objectName, QWidget* parent);

    void addRow(QWidget* row);
    void addRow(QLayout* row);
    ToneLabel* footer() const { return m_footer; }

private:
    QVBoxLayout* m_rows;
    ToneLabel* m_footer = nullptr;
};

// A label + flexible space + trailing widget row.
QBoxLayout* labelledRow(const QString& label, QWidget* trailing, QWidget* parent);

// Makes `tab` a scrolling column of sections and returns the column's layout.
QVBoxLayout* scrollingColumn(QWidget* tab);

}  // namespace SettingsStyle
