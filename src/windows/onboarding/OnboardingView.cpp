#include "windows/onboarding/OnboardingView.h"

#include "windows/common/Divider.h"
#include "model/AppState.h"
#include "base/L10n.h"
#include "windows/onboarding/AccessibilityStepView.h"
#include "windows/onboarding/CompleteStepView.h"
#include "windows/onboarding/DownloadModelStepView.h"
#include "windows/onboarding/MicrophoneStepView.h"
#include "windows/onboarding/OnboardingCoordinator.h"
#include "windows/onboarding/OnboardingProgressBar.h"
#include "windows/onboarding/TestTranscriptionStepView.h"
#include "windows/onboarding/WelcomeStepView.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kFadeMs = 300;

// A free function: a coroutine lambda's captures would be gone after its first suspension.
QCoro::Task<> runStep(QPointer<OnboardingCoordinator> coordinator, std::function<void()> then)
{
    if (!coordinator) co_return;
    co_await coordinator->performCurrentStep();
    if (then) then();
}

}  // namespace

OnboardingView::OnboardingView(OnboardingCoordinator& coordinator, std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), m_coordinator(coordinator), m_onComplete(std::move(onComplete))
{
    setObjectName(QStringLiteral("onboarding"));
    setWindowTitle(L10n::text(QT_TRID_NOOP("window.onboarding.title")));
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progressBar = new OnboardingProgressBar(this);
    column->addWidget(m_progressBar);
    m_divider = new Divider(this);
    column->addWidget(m_divider);
    // Scrolls only where the window cannot grow enough for the screen: every line stays reachable.
    m_stepArea = new QScrollArea(this);
    m_stepArea->setObjectName(QStringLiteral("onboardingStepArea"));
    m_stepArea->setFrameShape(QFrame::NoFrame);
    m_stepArea->setWidgetResizable(true);
    m_stepArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stepArea->setBackgroundRole(QPalette::Window);
    m_stepArea->viewport()->setAutoFillBackground(false);
    column->addWidget(m_stepArea, 1);

    connect(&m_coordinator, &OnboardingCoordinator::currentStepChanged, this, [this] { showStep(true); });
    for (auto signal : {&OnboardingCoordinator::stepStateChanged, &OnboardingCoordinator::downloadProgressChanged})
        connect(&m_coordinator, signal, this, &OnboardingView::refresh);
    AppState& appState = m_coordinator.appState();
    for (auto signal : {&AppState::isModelLoadedChanged, &AppState::isModelDownloadingChanged, &AppState::modelFileStateChanged,
                        &AppState::pipelineStatusChanged, &AppState::currentTranscriptionChanged})
        connect(&appState, signal, this, &OnboardingView::refresh);
    showStep(false);
}

void OnboardingView::showStep(bool animated)
{
    if (m_stepView) {
        // Usually called from a button of the screen that goes: it may only be deleted once that
        // click has been handled. Out of the window at once, so nothing finds it meanwhile.
        QWidget* old = m_stepArea->takeWidget();
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
        m_stepView = nullptr;
    }
    OnboardingCoordinator* coordinator = &m_coordinator;
    auto next = [coordinator] { coordinator->advance(); };
    auto stepTask = [this] { startStepTask(); };
    switch (m_coordinator.currentStep()) {
    case OnboardingStep::Welcome: m_stepView = new WelcomeStepView(next, this); break;
    case OnboardingStep::Microphone: m_stepView = new MicrophoneStepView(stepTask, next, this); break;
    case OnboardingStep::Accessibility:
        m_accessibilityProblem = m_coordinator.permissionManager().accessibilityProblem();
        m_stepView = new AccessibilityStepView([this] { checkAccessibility(); }, next, this);
        break;
    case OnboardingStep::DownloadModel: {
        const ModelInfo model = m_coordinator.modelInfo();
        m_stepView = new DownloadModelStepView(model.name, model.sizeText(), stepTask, next, this);
        break;
    }
    case OnboardingStep::TestTranscription:
        m_stepView = new TestTranscriptionStepView([coordinator] { coordinator->toggleTestRecording(); }, next, this);
        break;
    case OnboardingStep::Complete: m_stepView = new CompleteStepView(stepTask, this); break;
    }
    m_stepArea->setWidget(m_stepView);
    m_stepView->show();  // at once, not on the layout's next pass: the screen is there when the step is
    m_progressBar->setCurrentStep(m_coordinator.currentStep());
    refresh();

    if (!animated) return;
    // The new screen fades in; the effect goes once it is fully shown, so it costs nothing later.
    auto* effect = new QGraphicsOpacityEffect(m_stepView);
    effect->setOpacity(0);
    m_stepView->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", m_stepView);
    fade->setDuration(kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade, &QPropertyAnimation::finished, m_stepView, [view = m_stepView] { view->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void OnboardingView::refresh()
{
    const OnboardingStepState& state = m_coordinator.stepState();
    const AppState& appState = m_coordinator.appState();
    if (auto* view = qobject_cast<MicrophoneStepView*>(m_stepView)) {
        view->setState(state);
    } else if (auto* view = qobject_cast<AccessibilityStepView*>(m_stepView)) {
        view->setState(state, m_accessibilityProblem);
    } else if (auto* view = qobject_cast<DownloadModelStepView*>(m_stepView)) {
        view->setState(state, {m_coordinator.downloadProgress(), appState.isModelDownloading(), appState.modelFileState(),
                               appState.isModelLoaded()});
    } else if (auto* view = qobject_cast<TestTranscriptionStepView*>(m_stepView)) {
        const std::optional<AppError>& error = appState.pipelineStatus().appError();
        view->setState(appState.isActive(), appState.currentTranscription(), error ? error->errorDescription() : QString());
    }
    fitToContent();
    focusMainButton();
}

void OnboardingView::fitToContent()
{
    // What the dots and the divider take (the divider's height is fixed, with no hint).
    const auto heightOf = [](const QWidget* widget) { return std::max(widget->sizeHint().height(), widget->minimumHeight()); };
    const int header = heightOf(m_progressBar) + heightOf(m_divider);
    // The nested layouts keep the heights they had at their last pass until the next one: asked
    // now, they must forget them.
    for (QLayout* layout : m_stepView->findChildren<QLayout*>()) layout->invalidate();
    const int content = m_stepView->hasHeightForWidth() ? m_stepView->heightForWidth(kWidth) : m_stepView->sizeHint().height();
    // The scroll area would otherwise take the wrapped texts' minimum hints (laid out at their
    // narrowest) for the screen's height and scroll what fits.
    m_stepView->setMinimumHeight(content);
    int height = std::max(kHeight, header + content);
    const QScreen* shownOn = screen();
    if (!shownOn) {
        setFixedHeight(height);
        return;
    }
    // The frame (title bar) counts against the screen's room too.
    const QRect area = shownOn->availableGeometry();
    const int frame = isVisible() ? frameGeometry().height() - this->height() : 0;
    height = std::min(height, area.height() - frame);
    if (height == this->height()) return;
    setFixedHeight(height);
    // Grown downwards: moved up as far as it now reaches past the bottom of the screen.
    if (!isVisible()) return;
    const int overhang = frameGeometry().top() + frame + height - 1 - area.bottom();
    if (overhang > 0) move(x(), std::max(area.top(), y() - overhang));
}

void OnboardingView::focusMainButton()
{
    // The keyboard goes on with the screen's main button whenever the button that had it went away
    // (a new screen) or was hidden or disabled (its check ran or passed); Return and Space then act
    // without a Tab first.
    const QWidget* current = window()->focusWidget();
    const auto usable = [this](const QWidget* widget) {
        return widget && m_stepView->isAncestorOf(widget) && widget->isVisibleTo(m_stepView) && widget->isEnabled();
    };
    if (usable(current)) return;
    for (auto* button : m_stepView->findChildren<QPushButton*>()) {
        if (button->isDefault() && usable(button)) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void OnboardingView::startStepTask()
{
    std::function<void()> then;
    if (m_coordinator.currentStep() == OnboardingStep::Complete) then = m_onComplete;
    runStep(QPointer(&m_coordinator), std::move(then));
}

void OnboardingView::checkAccessibility()
{
    m_accessibilityProblem = m_coordinator.permissionManager().accessibilityProblem();
    if (m_accessibilityProblem == PermissionManager::AccessibilityProblem::None)
        m_coordinator.setStepState(OnboardingStepState::completed());
    refresh();
}

void OnboardingView::closeEvent(QCloseEvent* event)
{
    // Leaving the guide must not leave the microphone recording with no Stop button in view.
    m_coordinator.stopTestRecording();
    QWidget::closeEvent(event);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_coordinator.setShown(true);
}

void OnboardingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_coordinator.setShown(false);
}

void OnboardingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The screens derive their colours from the palette when built: rebuild on a theme change.
    if (event->type() == QEvent::PaletteChange && m_stepView) showStep(false);
}
