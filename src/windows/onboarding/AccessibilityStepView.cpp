/*
 * Creates all rows of the step once and then only switches their visibility. setState chooses one
 * of three pictures: granted, blocked by a problem, or still checking. The view checks nothing
 * itself: the timer and the check button both call onCheckStatus, and results come in through
 * setState. The timer runs only between the show and hide events.
 */
#include "windows/onboarding/AccessibilityStepView.h"

#include "base/L10n.h"
#include "windows/onboarding/StatusRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace OnboardingStyle;

namespace {

// What to do about each problem, below its explanation.
const char* hintKey(AccessibilityStepView::Problem problem)
{
    using Problem = AccessibilityStepView::Problem;
    switch (problem) {
    case Problem::None: return "";
    case Problem::WaylandSession: return QT_TRID_NOOP("onboarding.accessibility.hint.wayland");
    case Problem::NoDisplay: return QT_TRID_NOOP("onboarding.accessibility.hint.noDisplay");
    case Problem::NoXTest: return QT_TRID_NOOP("onboarding.accessibility.hint.noXTest");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new problem has no hint.
    return "";
}

QLabel* wrapped(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // Plain text keeps Qt from reading markup into the strings set later.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

AccessibilityStepView::AccessibilityStepView(Action onCheckStatus, Action onNext, QWidget* parent)
    : OnboardingStepView(QStringLiteral("accessibilityStep"), StepSymbol::Shape::Keyboard, 60, Accent::Orange,
                         QT_TRID_NOOP("onboarding.accessibility.title"), Font::Title, parent)
{
    m_description = addText(QT_TRID_NOOP("onboarding.accessibility.description"), QStringLiteral("accessibilityDescription"),
                            Font::Body, true, true);

    m_granted = new StatusRow(StepSymbol::Shape::CheckmarkCircle, Accent::Green, true, QStringLiteral("accessibilityGranted"), this);
    m_granted->setText(L10n::text(QT_TRID_NOOP("onboarding.accessibility.granted")));
    addCentred(stateRows(), m_granted);
    // onNext is copied, not moved, because the button for going on despite a problem captures it
    // below.
    m_next = addActionButton(QT_TRID_NOOP("common.next"), QStringLiteral("accessibilityNextButton"), onNext);

    m_checking = wrapped(QStringLiteral("accessibilityChecking"), this);
    m_checking->setText(L10n::text(QT_TRID_NOOP("onboarding.accessibility.checking")));
    secondary(m_checking);
    stateRows()->addWidget(m_checking);
    m_problem = wrapped(QStringLiteral("accessibilityProblem"), this);
    colour(m_problem, Accent::Orange);
    stateRows()->addWidget(m_problem);
    m_hint = wrapped(QStringLiteral("accessibilityHint"), this);
    OnboardingStyle::setFont(m_hint, Font::Caption);
    secondary(m_hint);
    stateRows()->addWidget(m_hint);

    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(16);
    buttons->addStretch();
    QPushButton* check = borderedButton(QT_TRID_NOOP("onboarding.accessibility.button"), QStringLiteral("accessibilityCheckButton"), m_buttons);
    connect(check, &QPushButton::clicked, this, [onCheckStatus] { onCheckStatus(); });
    buttons->addWidget(check);
    QPushButton* skip = prominentButton(QT_TRID_NOOP("onboarding.accessibility.continue"), QStringLiteral("accessibilityContinueButton"), m_buttons);
    skip->setDefault(false);
    connect(skip, &QPushButton::clicked, this, [onNext] { onNext(); });
    buttons->addWidget(skip);
    buttons->addStretch();
    stateRows()->addWidget(m_buttons);

    m_poll = new QTimer(this);
    m_poll->setInterval(kPollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, [onCheckStatus] { onCheckStatus(); });
    // Starts with the checking text, since idle without a problem is neither completed nor
    // blocked.
    setState(OnboardingStepState::idle(), Problem::None);
}

// May be called any number of times; each call sets every row that depends on the state, so
// nothing remains from the state before.
void AccessibilityStepView::setState(const OnboardingStepState& state, Problem problem)
{
    const bool completed = state.kind() == OnboardingStepState::Kind::Completed;
    // Completed wins over a problem: Completed with NoXTest shows the granted row, not the hint.
    const bool blocked = !completed && problem != Problem::None;
    symbol()->setAccent(completed ? Accent::Green : Accent::Orange);
    m_granted->setVisible(completed);
    m_next->setVisible(completed);
    // What is left when neither of the others holds, so exactly one of the three pictures shows.
    m_checking->setVisible(!completed && !blocked);
    // The explanation of what is missing takes the general description's place: both would not fit.
    m_description->setVisible(!blocked);
    m_problem->setText(blocked ? L10n::text(localisationKey(problem)) : QString());
    m_problem->setVisible(blocked);
    m_hint->setText(blocked ? L10n::text(hintKey(problem)) : QString());
    m_hint->setVisible(blocked);
    m_buttons->setVisible(blocked);
}

void AccessibilityStepView::showEvent(QShowEvent* event)
{
    OnboardingStepView::showEvent(event);
    // The first tick comes a full interval, 1000 ms, after the screen appears; showing it does not
    // check at once.
    m_poll->start();
}

void AccessibilityStepView::hideEvent(QHideEvent* event)
{
    // Without this the callback would go on running each second behind another step.
    m_poll->stop();
    OnboardingStepView::hideEvent(event);
}
