/*
 * Fills the guide's opening page through the base class's helpers: symbol and title go to its
 * constructor, then come the subtitle and one button that runs the callback handed in.
 */
#include "windows/onboarding/WelcomeStepView.h"


using namespace OnboardingStyle;

WelcomeStepView::WelcomeStepView(Action onNext, QWidget* parent)
    : OnboardingStepView(QStringLiteral("welcomeStep"), StepSymbol::Shape::WaveformCircle, 80, Accent::Blue,
                         QT_TRID_NOOP("onboarding.welcome.title"), Font::LargeTitle, parent)
{
    addText(QT_TRID_NOOP("onboarding.welcome.subtitle"), QStringLiteral("welcomeSubtitle"), Font::Title3, true, true);
    addActionButton(QT_TRID_NOOP("onboarding.welcome.button"), QStringLiteral("welcomeButton"), std::move(onNext));
}
