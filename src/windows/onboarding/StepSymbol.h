#pragma once

#include "windows/onboarding/OnboardingStyle.h"

#include <QWidget>

class QVariantAnimation;

// A step's picture, painted rather than taken from an icon theme, so it looks the same on every
// desktop and takes its colour from the guide's accents for light and dark themes.
class StepSymbol final : public QWidget {
    Q_OBJECT
public:
    enum class Shape {
        WaveformCircle,
        Microphone,
        Keyboard,
        ArrowDownCircle,
        ChipCircle,  // work done on this computer, nothing fetched
        Waveform,
        CheckmarkCircle,
        ExclamationTriangle,
    };

    StepSymbol(Shape shape, int size, OnboardingStyle::Accent accent, QWidget* parent = nullptr);

    Shape shape() const { return m_shape; }
    void setShape(Shape shape);
    OnboardingStyle::Accent accent() const { return m_accent; }
    void setAccent(OnboardingStyle::Accent accent);
    // A slow continuous fade in and out, while something is under way.
    void setPulsing(bool pulsing);
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
    OnboardingStyle::Accent m_accent;
    double m_opacity = 1.0;
    QVariantAnimation* m_pulse = nullptr;
};
