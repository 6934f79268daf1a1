#pragma once

#include "app/PanelText.h"

#include <QTextDocument>
#include <QWidget>

// Draws the panel's text, wrapped to the panel's width. When the text is taller than the room it
// is given, the newest lines stay visible and the oldest fade out at the top: during dictation the
// words being spoken matter most. It lays out only the tail PanelText keeps, once per text and
// width: a layout pass asks for the ideal width and the height several times.
class PanelTextView final : public QWidget {
    Q_OBJECT

public:
    explicit PanelTextView(QWidget* parent = nullptr);

    void setText(const PanelText& text);
    const PanelText& text() const { return m_text; }
    void setColors(const QColor& primary, const QColor& secondary);
    void setMaximumTextHeight(int height);

    // Width of the text on one line, unwrapped.
    int idealWidth() const;
    // Height the whole text takes at this width (not capped).
    int documentHeight(int width) const;
    bool isClipped() const { return m_text.cutBefore || documentHeight(width()) > height(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    PanelText m_text;
    QColor m_primary, m_secondary;
    int m_maxHeight = QWIDGETSIZE_MAX;
    mutable QTextDocument m_document;
    // Results of the last layouts of m_document; -1 when not known.
    mutable int m_idealWidth = -1;
    mutable int m_laidOutWidth = -1;
    mutable int m_laidOutHeight = -1;
};
