#include "app/ParlanscribeApp.h"

#include "windows/dictionary/DictionaryWindows.h"
#include "windows/filetranscription/FileTranscriptionWindows.h"
#include "windows/history/HistoryWindows.h"
#include "windows/onboarding/OnboardingWindows.h"
#include "windows/settings/SettingsWindows.h"
#include "windows/speech/SpeechWindows.h"
#include "base/QuitWatchdog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

Q_LOGGING_CATEGORY(lcParlanscribeApp, "com.parlanscribe.ParlanscribeApp")

ParlanscribeApp::ParlanscribeApp(AppServices::StoredData stored, QObject* parent)
    : QObject(parent),
      m_services(std::move(stored)),
      m_appDelegate(m_services.updateManager(), QCoreApplication::applicationVersion()),
      m_panelController(m_services.appState(), m_services.coordinator(), m_appDelegate)
{
    // --- windows by scene id, built on their first open ---
    AppServices& s = m_services;
    registerSpeechWindows(m_windows, s.appState(), s.speech());
    // The hotkey is held from the first start; finishing the guide tries once more if it failed.
    // The guide's test step shows the floating panel too: it sits beside the guide, never on its buttons.
    registerOnboardingWindows(m_windows, s.appState(), s.coordinator(), [&s] { s.coordinator().startHotkey(); },
                              [this](QWidget* guide) { m_appDelegate.placeBesidePanel(guide); });
    registerSettingsWindows(m_windows, {s.appState(), s.historyManager(), s.llmDownloads(), s.updateManager(),
                                        s.coordinator().hotkeyManager(), {}, s.coordinator().modelInfo().name,
                                        dictionaryTab(s.appState()), speechSettingsTab(s.appState(), s.speech())});
    registerDictionaryWindows(m_windows, s.appState());
    registerHistoryWindows(m_windows, s.appState(), s.historyManager(), s.speech());
    registerFileTranscriptionWindows(m_windows, s.fileTranscriptionCoordinator(), s.appState(), s.speech());

    // The language-model server is ours: it never outlives the application.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_services.llamaServerManager().shutdown(); });
    // Quit events (QCoreApplication::quit(), the session manager's end) go through quit().
    qApp->installEventFilter(this);
    // The session is saved, usually because it ends: what is being dictated is kept now, before
    // the session's end or a SIGTERM leaves only seconds.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        qCInfo(lcParlanscribeApp) << "The session asks to save its data.";
        m_services.coordinator().keepDictation(AppCoordinator::AfterKeeping::GoOn);
    });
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
    m_failureNotifier = std::make_unique<FailureNotifier>(*m_notifier, s.appState(), s.historyManager(), s.coordinator(), s.speech());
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
    actions.onQuit = [this] { quit(); };
    actions.onRetryModelDownload = [&coordinator] { coordinator.loadModel(); };
    return actions;
}

QCoro::Task<> ParlanscribeApp::runSetup()
{
    QPointer self(this);
    // A first run: the guide's steps (microphone, hotkey and paste, model) take the set-up's place.
    if (!m_services.appState().settings().hasCompletedOnboarding) {
        // Held before the guide takes the focus: its presses must never reach the guide's buttons
        // as keys. Until the guide is finished they drive its test step or say what is missing.
        m_services.coordinator().startHotkey();
        m_windows.openAndBringToFront(QStringLiteral("onboarding"));
        emit setupFinished();
        co_return;
    }
    co_await m_services.coordinator().setup();
    if (!self) co_return;
    auto preload = m_services.speech().preloadQwen3ModelIfNeeded(m_services.appState().settings());
    co_await std::move(preload);
    if (!self) co_return;
    emit setupFinished();
}

bool ParlanscribeApp::eventFilter(QObject* watched, QEvent* event)
{
    // Taken over, so the launcher window, which declines to close, cannot cancel a quit.
    if (watched == qApp && event->type() == QEvent::Quit) {
        quit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> ParlanscribeApp::quit()
{
    if (m_quitting) co_return;
    m_quitting = true;
    qCInfo(lcParlanscribeApp) << "Quitting.";
    QuitWatchdog::arm();
    QTimer::singleShot(kQuitBound, Qt::PreciseTimer, qApp, [] {
        qCWarning(lcParlanscribeApp) << "Keeping the dictation took too long; quitting anyway.";
        QCoreApplication::exit(0);
    });
    co_await m_services.coordinator().keepDictation(AppCoordinator::AfterKeeping::Quit);
    QCoreApplication::exit(0);
}

void ParlanscribeApp::bringForward()
{
    if (m_menuBarExtra) m_menuBarExtra->bringForward();
}
