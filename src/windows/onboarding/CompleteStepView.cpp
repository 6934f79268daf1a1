/*
 * Fills the common step layout with a title, a description and one button that runs onFinish;
 * there are no states, so everything is set up in the constructor.
 */
#include "windows/onboarding/CompleteStepView.h"


using namespace OnboardingStyle;

CompleteStepView::CompleteStepView(Action onFinish, QWidget* parent)
    : OnboardingStepView(QStringLiteral("completeStep"), StepSymbol::Shape::CheckmarkCircle, 80, Accent::Green,
                         QT_TRID_NOOP("onboarding.complete.title"), Font::LargeTitle, parent)
{
    addText(QT_TRID_NOOP("onboarding.complete.description"), QStringLiteral("completeDescription"), Font::Body, true, true);
    addActionButton(QT_TRID_NOOP("onboarding.complete.button"), QStringLiteral("completeButton"), std::move(onFinish));
}
