/*
 * Builds the microphone check's widgets once and afterwards only switches which of them show. The
 * constructor creates both outcome rows and both buttons, then runs setState with the idle state,
 * so the first display follows the same rules as later ones. A click runs the action handed in and
 * changes nothing here by itself; the screen moves on when setState gets the next state.
 */
#include "windows/onboarding/MicrophoneStepView.h"

#include "base/L10n.h"
#include "windows/onboarding/StatusRow.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace OnboardingStyle;

MicrophoneStepView::MicrophoneStepView(Action onRequestAccess, Action onNext, QWidget* parent)
    : OnboardingStepView(QStringLiteral("microphoneStep"), StepSymbol::Shape::Microphone, 60, Accent::Blue,
                         QT_TRID_NOOP("onboarding.microphone.title"), Font::Title, parent)
{
    addText(QT_TRID_NOOP("onboarding.microphone.description"), QStringLiteral("microphoneDescription"), Font::Body, true, true);

    m_failure = new StatusRow(StepSymbol::Shape::ExclamationTriangle, Accent::Red, false, QStringLiteral("microphoneFailure"), this);
    addCentred(stateRows(), m_failure);
    m_granted = new StatusRow(StepSymbol::Shape::CheckmarkCircle, Accent::Green, true, QStringLiteral("microphoneGranted"), this);
    m_granted->setText(L10n::text(QT_TRID_NOOP("onboarding.microphone.granted")));
    addCentred(stateRows(), m_granted);
    m_next = addActionButton(QT_TRID_NOOP("common.next"), QStringLiteral("microphoneNextButton"), std::move(onNext));
    m_request = addActionButton(QT_TRID_NOOP("onboarding.microphone.button"), QStringLiteral("microphoneButton"), std::move(onRequestAccess));
    // Comes last because setState touches all four widgets created above.
    setState(OnboardingStepState::idle());
}

void MicrophoneStepView::setState(const OnboardingStepState& state)
{
    const bool completed = state.kind() == OnboardingStepState::Kind::Completed;
    const bool failed = state.kind() == OnboardingStepState::Kind::Failed;
    symbol()->setAccent(completed ? Accent::Green : Accent::Blue);
    // The message is set in every state, but its row shows only after a failure. A failed check is
    // not completed, so the request button stays for another try.
    m_failure->setText(state.message());
    m_failure->setVisible(failed);
    m_granted->setVisible(completed);
    m_next->setVisible(completed);
    m_request->setVisible(!completed);
    // A second check while one runs would only race the first.
    m_request->setEnabled(state.kind() != OnboardingStepState::Kind::InProgress);
}
