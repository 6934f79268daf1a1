#include "windows/onboarding/WelcomeStepView.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace OnboardingStyle;

WelcomeStepView::WelcomeStepView(Action onNext, QWidget* parent)
    : OnboardingStepView(QStringLiteral("welcomeStep"), StepSymbol::Shape::WaveformCircle, 80, Accent::Blue,
                         QT_TRID_NOOP("onboarding.welcome.title"), Font::LargeTitle, parent)
{
    addText(QT_TRID_NOOP("onboarding.welcome.subtitle"), QStringLiteral("welcomeSubtitle"), Font::Title3, true, true);
    QPushButton* start = prominentButton(QT_TRID_NOOP("onboarding.welcome.button"), QStringLiteral("welcomeButton"), this);
    connect(start, &QPushButton::clicked, this, [onNext = std::move(onNext)] { onNext(); });
    addCentred(stateRows(), start);
}
