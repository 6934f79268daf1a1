#include "app/ParlanscribeApp.h"

#include "app/TranscriptionView.h"
#include "base/L10n.h"
#include "base/AppPaths.h"
#include "speech/Qwen3ModelAdapter.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLoggingCategory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcParlanscribeApp, "com.parlanscribe.ParlanscribeApp")

namespace {
// A window opened from the menu is raised once more after this delay, when the window manager has
// mapped it, so it really comes to the front.
constexpr int kRaiseDelayMs = 150;
// The panel hides before Insert pastes, so the paste goes to the application under it.
constexpr auto kInsertDelay = std::chrono::milliseconds(150);
}  // namespace

ParlanscribeApp::ParlanscribeApp(QObject* parent)
    : QObject(parent),
      m_speech(qwen3ModelLoader()),
      m_llmDownloads(m_appState, m_llmModelManager, m_llamaServerManager),
      m_updateManager(UpdateManager::configuredFeedUrl(), QCoreApplication::applicationVersion()),
      m_appDelegate(m_updateManager, QCoreApplication::applicationVersion())
{
    connect(&m_appState, &AppState::pipelineStatusChanged, this, &ParlanscribeApp::onStatusChanged);
    connect(&m_appState, &AppState::isModelLoadedChanged, this, &ParlanscribeApp::setupFileTranscriptionEngine);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        m_appDelegate.applicationWillTerminate();
        // The language-model server is ours: it never outlives the application.
        m_llamaServerManager.shutdown();
    });
}

ParlanscribeApp::~ParlanscribeApp() = default;

void ParlanscribeApp::launch()
{
    if (m_launched) return;
    m_launched = true;
    m_appDelegate.applicationDidFinishLaunching();

    MenuBarView::Actions actions;
    actions.onToggleRecording = [this] { toggleRecording(); };
    actions.onOpenFileTranscription = [this] { openFileTranscription(); };
    actions.onOpenTextToSpeech = [this] { openWindowAndBringToFront(QStringLiteral("textToSpeech")); };
    actions.onOpenDictionary = [this] { openWindowAndBringToFront(QStringLiteral("dictionary")); };
    actions.onOpenHistory = [this] { openWindowAndBringToFront(QStringLiteral("history")); };
    actions.onOpenSettings = [this] { openWindowAndBringToFront(QStringLiteral("settings")); };
    actions.onQuit = [this] { quit(); };
    actions.onRetryModelDownload = [this] { retryModelDownload(); };
    m_menuBarView = std::make_unique<MenuBarView>(m_appState, m_historyManager, m_updateManager, std::move(actions));
    m_menuBarExtra = std::make_unique<MenuBarExtra>(m_appState, *m_menuBarView, QSystemTrayIcon::isSystemTrayAvailable());
    m_menuBarExtra->show();
    m_notifier = std::make_unique<UserNotifier>(createDesktopNotifier(QStringLiteral("Parlanscribe"),
                                                                      QStringLiteral("parlanscribe")),
                                                *m_menuBarExtra);
    notifySettingsKeptAside();
    connect(&m_appState, &AppState::saveFailed, this, &ParlanscribeApp::notifySaveFailed);
    connect(&m_historyManager, &TranscriptionHistoryManager::saveFailed, this, &ParlanscribeApp::notifySaveFailed);

    setupCoordinator();
    setupFileTranscriptionEngine();
}

QCoro::Task<> ParlanscribeApp::setupCoordinator()
{
    if (m_coordinator) co_return;
    QPointer self(this);
    m_coordinator = std::make_unique<AppCoordinator>(m_appState, m_historyManager, m_speech);
    connect(m_coordinator.get(), &AppCoordinator::hotkeyUnavailable, this, &ParlanscribeApp::notifyHotkeyUnavailable);
    connect(m_coordinator.get(), &AppCoordinator::pasteFailed, this, &ParlanscribeApp::notifyPasteFailed);
    m_coordinator->setOnDismissPanel([delegate = QPointer(&m_appDelegate)] {
        if (delegate) delegate->hidePanel();
    });
    // First-run onboarding comes with the settings windows; until then a first run goes straight
    // to the set-up, which asks for what it needs itself.
    co_await m_coordinator->setup();
    if (!self) co_return;
    auto preload = m_speech.preloadQwen3ModelIfNeeded(m_appState.settings());
    co_await std::move(preload);
    if (!self) co_return;
    emit setupFinished();
}

void ParlanscribeApp::toggleRecording()
{
    if (m_coordinator) m_coordinator->handleHotkey();
}

void ParlanscribeApp::retryModelDownload()
{
    if (m_coordinator) m_coordinator->loadModel();
}

void ParlanscribeApp::bringForward()
{
    if (m_menuBarExtra) m_menuBarExtra->bringForward();
}

// --- what the user must learn about ---

void ParlanscribeApp::notifyHotkeyUnavailable(HotkeyError error)
{
    QString body = L10n::text(localisationKey(error));
    // The Wayland text already says what to do instead.
    if (error != HotkeyError::WaylandSession && m_coordinator)
        body += QLatin1Char(' ') + L10n::format("notify.hotkey.hint", m_coordinator->hotkeyManager().combinationText());
    m_notifier->notifyOnce(QStringLiteral("hotkey.") + QLatin1String(toString(error)), L10n::text("notify.hotkey.title"),
                           body);
}

void ParlanscribeApp::notifyPasteFailed(PasteError error)
{
    m_notifier->notify(L10n::text("notify.pasteFailed.title"),
                       L10n::format("notify.pasteFailed.body", L10n::text(localisationKey(error))));
}

void ParlanscribeApp::notifySettingsKeptAside()
{
    const std::optional<QString>& kept = m_appState.settingsKeptAsideAs();
    if (!kept) return;
    m_notifier->notify(L10n::text("notify.settingsReset.title"),
                       L10n::format("notify.settingsReset.body", *kept, AppPaths::dataDirectory()),
                       UserNotifier::Urgency::Critical);
}

// Once per file and run: a full disk would otherwise repeat it after every dictation.
void ParlanscribeApp::notifySaveFailed(const QString& fileName)
{
    m_notifier->notifyOnce(QStringLiteral("save.") + fileName, L10n::text("notify.saveFailed.title"),
                           L10n::format("notify.saveFailed.body", fileName, AppPaths::dataDirectory()),
                           UserNotifier::Urgency::Critical);
}

void ParlanscribeApp::registerWindow(const QString& sceneId, WindowFactory factory)
{
    m_windowFactories[sceneId] = std::move(factory);
}

void ParlanscribeApp::openWindowAndBringToFront(const QString& sceneId)
{
    QPointer<QWidget>& window = m_windows[sceneId];
    if (!window) {
        const auto factory = m_windowFactories.find(sceneId);
        if (factory == m_windowFactories.end()) {
            qCInfo(lcParlanscribeApp).noquote() << "No window for" << sceneId;
            return;
        }
        window = factory->second();
        window->setObjectName(sceneId);
    }
    window->show();
    QTimer::singleShot(kRaiseDelayMs, this, [window] {
        if (!window) return;
        window->raise();
        window->activateWindow();
    });
}

void ParlanscribeApp::openFileTranscription()
{
    setupFileTranscriptionEngine();
    openWindowAndBringToFront(QStringLiteral("fileTranscription"));
}

void ParlanscribeApp::quit()
{
    // Not quit(): the launcher window declines to close, which would cancel it.
    QCoreApplication::exit(0);
}

void ParlanscribeApp::setupFileTranscriptionEngine()
{
    if (m_fileTranscriptionCoordinator.whisperEngine()) return;
    if (!m_coordinator || !m_coordinator->loadedModelPath() || !m_coordinator->whisperEngine()) {
        qCInfo(lcParlanscribeApp) << "Model path not available yet (coordinator:" << bool(m_coordinator)
                                  << ", isModelLoaded:" << m_appState.isModelLoaded() << ")";
        return;
    }
    // A sibling engine shares the loaded weights: file transcription and dictation recognise
    // independently without holding the model twice.
    auto engine = m_coordinator->whisperEngine()->sibling();
    if (!engine) {
        qCCritical(lcParlanscribeApp).noquote() << "WhisperEngine init failed:" << engine.error().errorDescription();
        return;
    }
    m_fileTranscriptionCoordinator.setWhisperEngine(*engine);
    m_fileTranscriptionCoordinator.setHistoryManager(&m_historyManager);
    m_summarizationService = std::make_unique<SummarizationService>();
    m_summarizationService->setServerManager(&m_llamaServerManager);
    m_summarizationService->setModelManager(&m_llmModelManager);
    m_fileTranscriptionCoordinator.setSummarizationService(m_summarizationService.get());
    m_llmDownloads.refreshIsLLMDownloaded();
    qCInfo(lcParlanscribeApp) << "WhisperEngine for file transcription set successfully";
}

// --- the floating panel ---

void ParlanscribeApp::onStatusChanged()
{
    const bool active = m_appState.isActive();
    if (active != m_wasActive) {
        m_wasActive = active;
        updatePanelVisibility(active);
    }
    hidePanelWhenIdle();
}

void ParlanscribeApp::updatePanelVisibility(bool active)
{
    const UserSettings& settings = m_appState.settings();
    if (settings.showFloatingIndicator && active) {
        showPanel();
    } else if (settings.showFloatingIndicator && settings.insertionMode == InsertionMode::InsertOnButton) {
        // The finished text waits in the panel for Insert or Cancel.
    } else {
        m_appDelegate.hidePanel();
    }
}

void ParlanscribeApp::hidePanelWhenIdle()
{
    if (m_appState.pipelineStatus().kind() == PipelineStatus::Kind::Idle && !m_appState.isActive()
        && m_appState.settings().insertionMode != InsertionMode::InsertOnButton)
        m_appDelegate.hidePanel();
}

void ParlanscribeApp::showPanel()
{
    const QPointer<AppCoordinator> coordinator = m_coordinator.get();
    TranscriptionView::Actions actions;
    actions.onStop = [this, coordinator] { stopFromPanel(coordinator); };
    actions.onInsert = [this] { insertFromPanel(); };
    actions.onCancel = [this, coordinator] { cancelFromPanel(coordinator); };
    actions.onSkipRetranscription = [this, coordinator] { skipFromPanel(coordinator); };
    m_appDelegate.showPanel(new TranscriptionView(m_appState, std::move(actions)));
}

void ParlanscribeApp::stopFromPanel(const QPointer<AppCoordinator>& coordinator)
{
    if (coordinator) coordinator->handleHotkey();
}

void ParlanscribeApp::insertFromPanel()
{
    m_appDelegate.hidePanel();
    [](QPointer<ParlanscribeApp> self) -> QCoro::Task<> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(kInsertDelay);
        co_await timer;
        if (self && self->m_coordinator) co_await self->m_coordinator->insertText();
    }(QPointer(this));
}

void ParlanscribeApp::cancelFromPanel(const QPointer<AppCoordinator>& coordinator)
{
    if (coordinator) coordinator->cancelRecording();
    m_appDelegate.hidePanel();
}

void ParlanscribeApp::skipFromPanel(const QPointer<AppCoordinator>& coordinator)
{
    if (coordinator) coordinator->skipRetranscription();
}
