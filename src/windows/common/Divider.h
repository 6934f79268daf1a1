#pragma once

#include <QWidget>

// A one-pixel horizontal rule in the window text colour, faded, so it reads the same on light
// and dark palettes (a sunken frame line needs the palette's 3D roles, which many themes leave
// bright).
class Divider final : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
