/*
 * Paints the row of step dots from a single stored step. setCurrentStep stores a changed step and
 * schedules a repaint, and paintEvent then asks dotAccent for each dot's colour. The size hint and
 * the painting use the same width formula.
 */
#include "windows/onboarding/OnboardingProgressBar.h"

#include <QPainter>

namespace {
constexpr int kDot = 10;
constexpr int kGap = 12;
constexpr int kPadding = 20;
}  // namespace

OnboardingProgressBar::OnboardingProgressBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("onboardingProgressBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OnboardingProgressBar::setCurrentStep(OnboardingStep step)
{
    if (m_currentStep == step) return;
    m_currentStep = step;
    update();
}

// Compares by the enum's numeric order. With current step 2, dots 0 and 1 are green, 2 is blue, 3
// and 4 are gray; a step past 4 turns all five green.
OnboardingStyle::Accent OnboardingProgressBar::dotAccent(int index) const
{
    const int current = int(m_currentStep);
    if (index < current) return OnboardingStyle::Accent::Green;
    if (index == current) return OnboardingStyle::Accent::Blue;
    return OnboardingStyle::Accent::Gray;
}

QSize OnboardingProgressBar::sizeHint() const
{
    // 5 dots of 10 and 4 gaps of 12 make 98 wide; 10 plus twice 20 makes 50 high.
    return {kDotCount * kDot + (kDotCount - 1) * kGap, kDot + 2 * kPadding};
}

void OnboardingProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int rowWidth = kDotCount * kDot + (kDotCount - 1) * kGap;
    const int left = (width() - rowWidth) / 2;
    const int top = (height() - kDot) / 2;
    for (int i = 0; i < kDotCount; ++i) {
        painter.setBrush(OnboardingStyle::fill(dotAccent(i), palette()));
        painter.drawEllipse(QRect(left + i * (kDot + kGap), top, kDot, kDot));
    }
}
