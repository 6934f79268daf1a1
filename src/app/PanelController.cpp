/*
 * Turns status changes into showing or hiding the panel, and the panel's buttons into coordinator
 * calls. Each status change passes two checks: one acts only when activity starts or stops, the
 * other looks for Idle every time. With the indicator on and InsertOnButton set, neither check
 * hides the panel, so it stays until Insert, Cancel or a dismiss request.
 */
#include "app/PanelController.h"

#include "app/AppCoordinator.h"
#include "app/AppDelegate.h"
#include "app/TranscriptionView.h"
#include "model/AppState.h"

#include <QCoroTimer>
#include <QPointer>

namespace {
// The panel hides before Insert pastes, so the paste goes to the application under it.
constexpr auto kInsertDelay = std::chrono::milliseconds(150);
}  // namespace

PanelController::PanelController(AppState& appState, AppCoordinator& coordinator, AppDelegate& delegate,
                                 QObject* parent)
    : QObject(parent), m_appState(appState), m_coordinator(coordinator), m_delegate(delegate)
{
    connect(&m_appState, &AppState::pipelineStatusChanged, this, &PanelController::onStatusChanged);
    connect(&m_coordinator, &AppCoordinator::panelDismissRequested, this, [this] { m_delegate.hidePanel(); });
}

PanelController::~PanelController() = default;

void PanelController::onStatusChanged()
{
    const bool active = m_appState.isActive();
    // Only a flip counts: status changes within one active stretch must not build a new view each
    // time.
    if (active != m_wasActive) {
        m_wasActive = active;
        updatePanelVisibility(active);
    }
    // Runs without a flip too, so a later change to Idle still hides the panel.
    hidePanelWhenIdle();
}

void PanelController::updatePanelVisibility(bool active)
{
    const UserSettings& settings = m_appState.settings();
    if (settings.showFloatingIndicator && active) {
        showPanel();
    } else if (settings.showFloatingIndicator && settings.insertionMode == InsertionMode::InsertOnButton) {
        // The finished text waits in the panel for Insert or Cancel.
    } else {
        // Also reached while active when the indicator is switched off.
        m_delegate.hidePanel();
    }
}

void PanelController::hidePanelWhenIdle()
{
    if (m_appState.pipelineStatus().kind() == PipelineStatus::Kind::Idle && !m_appState.isActive()
        && m_appState.settings().insertionMode != InsertionMode::InsertOnButton)
        m_delegate.hidePanel();
}

void PanelController::showPanel()
{
    TranscriptionView::Actions actions;
    actions.onStop = [this] { m_coordinator.handleHotkey(); };
    actions.onInsert = [this] { insertFromPanel(); };
    actions.onCancel = [this] { cancelFromPanel(); };
    actions.onSkipRetranscription = [this] { m_coordinator.skipRetranscription(); };
    m_delegate.showPanel(new TranscriptionView(m_appState, std::move(actions)));
}

void PanelController::insertFromPanel()
{
    m_delegate.hidePanel();
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while the lambda object is gone once the first wait suspends.
    [](QPointer<PanelController> self) -> QCoro::Task<> {
        co_await QCoro::sleepFor(kInsertDelay);
        // The controller may have been destroyed during the wait.
        if (self) co_await self->m_coordinator.insertText();
    }(QPointer(this));
}

void PanelController::cancelFromPanel()
{
    m_coordinator.cancelRecording();
    m_delegate.hidePanel();
}
