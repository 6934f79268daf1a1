#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// The small borderless window that shows the dictation panel above every other window. It never
// takes the keyboard focus (the focused application keeps typing, and the paste lands there),
// draws a rounded translucent background, follows its content's size and keeps its bottom edge
// where it is when that size changes. Dragging the background moves it.
class FloatingPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCornerRadius = 12;

    FloatingPanel();

    // Replaces the content (the previous one is deleted) and fits the panel to it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Moves and resizes the panel, holding the bottom edge while pinned (see PanelPinning).
    void setFrame(const QRectF& frame);

    void pinBottom() { m_pinnedBottom = geometry().y() + geometry().height(); }
    void unpin() { m_pinnedBottom.reset(); }
    std::optional<qreal> pinnedBottom() const { return m_pinnedBottom; }

    // Resizes to the content's preferred size, keeping the left edge (and, while pinned, the bottom).
    void fitContent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    std::optional<qreal> m_pinnedBottom;
    std::optional<QPoint> m_dragOffset;
    bool m_fitting = false;
};
