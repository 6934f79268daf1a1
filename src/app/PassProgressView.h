#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// The final pass's bar: a thin rounded groove filled to the fraction done, or, while the work
// goes on with no measure of how far it is, a segment sliding along it. Painted here because
// QProgressBar repaints only when a change passes one of its style's chunks (about a tenth of a
// panel-wide bar), so a pass reporting a few times a second sat still for seconds: here every
// change moves the fill's antialiased edge, to a fraction of a pixel. Main thread only.
class PassProgressView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 6;

    explicit PassProgressView(QWidget* parent = nullptr);

    // The fraction done, clamped to 0…1; a negative value (or NaN): under way, how far unknown.
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    bool isIndeterminate() const { return m_indeterminate; }
    void setColors(const QColor& groove, const QColor& fill);

    // The width of the fill over a groove `width` pixels wide: fractional, so that any change of
    // the fraction changes what is painted; the whole width only at 1.
    static double fillWidth(double fraction, int width);

    QSize sizeHint() const override { return QSize(120, kHeight); }
    QSize minimumSizeHint() const override { return QSize(kHeight * 4, kHeight); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTimer();

    double m_fraction = 0;
    bool m_indeterminate = false;
    int m_step = 0;  // the sliding segment's place, in animation frames
    QColor m_groove{255, 255, 255, 36};
    QColor m_fill{0x5b, 0x8c, 0xff};
    QTimer* m_timer;
};
