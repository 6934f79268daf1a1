#pragma once

#include <QWidget>

class QTimer;

// A small indeterminate progress indicator: a ring of fading spokes that turns while visible.
class SpinnerView final : public QWidget {
    Q_OBJECT

public:
    explicit SpinnerView(int diameter = 13, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }
    void setColor(const QColor& color);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    int m_step = 0;
    QColor m_color{Qt::white};
    QTimer* m_timer;
};
