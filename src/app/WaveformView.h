#pragma once

#include <QList>
#include <QWidget>

class QVariantAnimation;

// The level meter inside the panel's stop button: a shift register of the last few input levels,
// one bar each, newest on the right.
class WaveformView final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kBarWidth = 4;
    static constexpr qreal kMaxBarHeight = 20;
    static constexpr qreal kMinBarHeight = 4;

    explicit WaveformView(int barCount = 5, qreal spacing = 3, QWidget* parent = nullptr);

    // A new input level, 0 to 1. A value equal to the last one leaves the meter as it is.
    void setLevel(float level);
    float level() const { return m_level; }

    // Back to silence on every bar; `level` becomes the value later changes are compared with.
    void reset(float level);

    // The levels the bars show, oldest first; always barCount values.
    const QList<qreal>& animatedLevels() const { return m_levels; }

    static qreal barHeight(qreal level);

    void setBarColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void appendLevel(float level);

    int m_barCount;
    qreal m_spacing;
    QColor m_color{Qt::white};
    float m_level = 0;
    QList<qreal> m_levels;
    QList<qreal> m_previous;  // what the bars showed before the last append, for the transition
    QVariantAnimation* m_animation;
};
