#include "app/ParlanscribeApp.h"

#include "speech/SpeechWindows.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

ParlanscribeApp::ParlanscribeApp(QObject* parent)
    : QObject(parent),
      m_appDelegate(m_services.updateManager(), QCoreApplication::applicationVersion()),
      m_panelController(m_services.appState(), m_services.coordinator(), m_appDelegate)
{
    // --- windows: each area registers its own scenes ---
    registerSpeechWindows(m_windows, m_services.appState(), m_services.speech());

    // The language-model server is ours: it never outlives the application.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_services.llamaServerManager().shutdown(); });
}

ParlanscribeApp::~ParlanscribeApp() = default;

void ParlanscribeApp::launch()
{
    if (m_launched) return;
    m_launched = true;
    m_appDelegate.applicationDidFinishLaunching();

    AppServices& s = m_services;
    m_menuBarView = std::make_unique<MenuBarView>(s.appState(), s.historyManager(), s.updateManager(),
                                                  s.coordinator().hotkeyManager(), menuActions());
    m_menuBarExtra = std::make_unique<MenuBarExtra>(s.appState(), *m_menuBarView, QSystemTrayIcon::isSystemTrayAvailable());
    m_menuBarExtra->show();
    m_notifier = std::make_unique<UserNotifier>(createDesktopNotifier(QStringLiteral("Parlanscribe"),
                                                                      QStringLiteral("parlanscribe")),
                                                *m_menuBarExtra);
    m_failureNotifier = std::make_unique<FailureNotifier>(*m_notifier, s.appState(), s.historyManager(), s.coordinator());
    runSetup();
}

// The menu's entries: dictation goes to the coordinator, the tool windows open by scene id.
MenuBarView::Actions ParlanscribeApp::menuActions()
{
    AppCoordinator& coordinator = m_services.coordinator();
    auto open = [this](const char* sceneId) {
        return [this, sceneId] { m_windows.openAndBringToFront(QLatin1String(sceneId)); };
    };
    MenuBarView::Actions actions;
    actions.onToggleRecording = [&coordinator] { coordinator.handleHotkey(); };
    actions.onOpenFileTranscription = open("fileTranscription");
    actions.onOpenTextToSpeech = open("textToSpeech");
    actions.onOpenDictionary = open("dictionary");
    actions.onOpenHistory = open("history");
    actions.onOpenSettings = open("settings");
    // Not quit(): the launcher window declines to close, which would cancel it.
    actions.onQuit = [] { QCoreApplication::exit(0); };
    actions.onRetryModelDownload = [&coordinator] { coordinator.loadModel(); };
    return actions;
}

QCoro::Task<> ParlanscribeApp::runSetup()
{
    QPointer self(this);
    // First-run onboarding comes with the settings windows; until then a first run goes straight
    // to the set-up, which asks for what it needs itself.
    co_await m_services.coordinator().setup();
    if (!self) co_return;
    auto preload = m_services.speech().preloadQwen3ModelIfNeeded(m_services.appState().settings());
    co_await std::move(preload);
    if (!self) co_return;
    emit setupFinished();
}

void ParlanscribeApp::bringForward()
{
    if (m_menuBarExtra) m_menuBarExtra->bringForward();
}
