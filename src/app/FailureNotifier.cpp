#include "app/FailureNotifier.h"

#include "app/AppCoordinator.h"
#include "app/UserNotifier.h"
#include "base/AppPaths.h"
#include "base/L10n.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"

FailureNotifier::FailureNotifier(UserNotifier& notifier, AppState& appState, TranscriptionHistoryManager& historyManager,
                                 AppCoordinator& coordinator, QObject* parent)
    : QObject(parent), m_notifier(notifier), m_appState(appState), m_coordinator(coordinator)
{
    notifySettingsKeptAside();
    connect(&m_appState, &AppState::saveFailed, this, &FailureNotifier::notifySaveFailed);
    connect(&historyManager, &TranscriptionHistoryManager::saveFailed, this, &FailureNotifier::notifySaveFailed);
    connect(&m_coordinator, &AppCoordinator::hotkeyUnavailable, this, &FailureNotifier::notifyHotkeyUnavailable);
    connect(&m_coordinator, &AppCoordinator::pasteFailed, this, &FailureNotifier::notifyPasteFailed);
}

FailureNotifier::~FailureNotifier() = default;

void FailureNotifier::notifyHotkeyUnavailable(HotkeyError error)
{
    QString body = L10n::text(localisationKey(error));
    // The Wayland text already says what to do instead.
    if (error != HotkeyError::WaylandSession)
        body += QLatin1Char(' ') + L10n::format("notify.hotkey.hint", m_coordinator.hotkeyManager().combinationText());
    m_notifier.notifyOnce(QStringLiteral("hotkey.") + QLatin1String(toString(error)), L10n::text("notify.hotkey.title"),
                          body);
}

void FailureNotifier::notifyPasteFailed(PasteError error)
{
    m_notifier.notify(L10n::text("notify.pasteFailed.title"),
                      L10n::format("notify.pasteFailed.body", L10n::text(localisationKey(error))));
}

void FailureNotifier::notifySettingsKeptAside()
{
    const std::optional<QString>& kept = m_appState.settingsKeptAsideAs();
    if (!kept) return;
    m_notifier.notify(L10n::text("notify.settingsReset.title"),
                      L10n::format("notify.settingsReset.body", *kept, AppPaths::dataDirectory()),
                      UserNotifier::Urgency::Critical);
}

// Once per file and run: a full disk would otherwise repeat it after every dictation.
void FailureNotifier::notifySaveFailed(const QString& fileName)
{
    m_notifier.notifyOnce(QStringLiteral("save.") + fileName, L10n::text("notify.saveFailed.title"),
                          L10n::format("notify.saveFailed.body", fileName, AppPaths::dataDirectory()),
                          UserNotifier::Urgency::Critical);
}
