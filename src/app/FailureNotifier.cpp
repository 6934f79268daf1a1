#include "app/FailureNotifier.h"

#include "app/AppCoordinator.h"
#include "app/MenuBarView.h"
#include "app/UserNotifier.h"
#include "base/AppPaths.h"
#include "base/L10n.h"
#include "dictation/KeptRecording.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "speech/TextToSpeechService.h"

#include <QDir>
#include <QFileInfo>

FailureNotifier::FailureNotifier(UserNotifier& notifier, AppState& appState, TranscriptionHistoryManager& historyManager,
                                 AppCoordinator& coordinator, TextToSpeechService& speech, QObject* parent)
    : QObject(parent), m_notifier(notifier), m_appState(appState), m_coordinator(coordinator),
      m_dataFolder(AppPaths::dataDirectoryPath())
{
    notifySettingsKeptAside();
    connect(&m_appState, &AppState::saveFailed, this, &FailureNotifier::notifySaveFailed);
    connect(&historyManager, &TranscriptionHistoryManager::saveFailed, this, &FailureNotifier::notifySaveFailed);
    connect(&m_coordinator, &AppCoordinator::hotkeyUnavailable, this, &FailureNotifier::notifyHotkeyUnavailable);
    connect(&m_coordinator, &AppCoordinator::pasteFailed, this, &FailureNotifier::notifyPasteFailed);
    connect(&m_coordinator, &AppCoordinator::modelLoadFailed, this, &FailureNotifier::notifyModelLoadFailed);
    connect(&m_coordinator, &AppCoordinator::startRefused, this, &FailureNotifier::notifyStartRefused);
    connect(&m_coordinator, &AppCoordinator::pressWhileModelLoads, this, &FailureNotifier::notifyModelLoading);
    connect(&m_coordinator, &AppCoordinator::captureLost, this, &FailureNotifier::notifyCaptureLost);
    connect(&speech, &TextToSpeechService::outputFailed, this, &FailureNotifier::notifySpeechFailed);
    connect(&m_coordinator, &AppCoordinator::hotkeyAwaitsGuide, this, &FailureNotifier::notifyHotkeyAwaitsGuide);
    connect(&m_coordinator, &AppCoordinator::replacementsCut, this, &FailureNotifier::notifyReplacementsCut);
    connect(&m_coordinator, &AppCoordinator::nothingRecognised, this, &FailureNotifier::notifyNothingRecognised);
    connect(&m_coordinator, &AppCoordinator::pressRefusedWhileKeeping, this, &FailureNotifier::notifyPressRefusedWhileKeeping);
    connect(&m_coordinator, &AppCoordinator::keptDictationsRecognised, this, &FailureNotifier::notifyKeptDictationsRecognised);
    connect(&m_coordinator, &AppCoordinator::keptDictationUnrecognised, this, &FailureNotifier::notifyKeptDictationUnrecognised);
    connect(&m_coordinator, &AppCoordinator::keptDictationNotSetAside, this, &FailureNotifier::notifyKeptDictationNotSetAside);
}

FailureNotifier::~FailureNotifier() = default;

void FailureNotifier::notifyHotkeyUnavailable(HotkeyError error)
{
    QString body = L10n::text(localisationKey(error));
    // The Wayland text already says what to do instead.
    if (error != HotkeyError::WaylandSession)
        body += QLatin1Char(' ') + L10n::format("notify.hotkey.hint", m_coordinator.hotkeyManager().combinationText());
    m_notifier.notifyOnce(QStringLiteral("hotkey.") + QLatin1String(logName(error)), "notify.hotkey.title", body);
}

void FailureNotifier::notifyPasteFailed(PasteError error)
{
    m_notifier.notify("notify.pasteFailed.title", L10n::format("notify.pasteFailed.body", L10n::text(localisationKey(error))));
}

void FailureNotifier::notifySettingsKeptAside()
{
    const UserSettings::LoadReport& report = m_appState.settingsLoadReport();
    const QString& folder = m_dataFolder;
    if (!report.unreadableFields.isEmpty()) {
        QString body = L10n::format("notify.settingsPartlyReset.body", UserSettings::displayNames(report.unreadableFields));
        if (report.keptAsideAs) body += QLatin1Char(' ') + L10n::format("notify.settingsPartlyReset.kept", *report.keptAsideAs, folder);
        m_notifier.notify("notify.settingsPartlyReset.title", body, UserNotifier::Urgency::Critical);
    } else if (report.keptAsideAs) {
        m_notifier.notify("notify.settingsReset.title", L10n::format("notify.settingsReset.body", *report.keptAsideAs, folder),
                          UserNotifier::Urgency::Critical);
    }
}

// Once per kind of failure and run: the menu's status line keeps it in view, and its retry entry
// is where the user answers it.
void FailureNotifier::notifyModelLoadFailed(const AppError& error)
{
    m_notifier.notifyOnce(QStringLiteral("model.%1").arg(static_cast<int>(error.kind())), "notify.modelFailed.title",
                          error.errorDescription() + QLatin1Char(' ') + L10n::text("notify.modelFailed.hint"));
}

// Every time: each is the answer to a press of the hotkey or a Start.
void FailureNotifier::notifyStartRefused(const AppError& error)
{
    QString body = error.errorDescription();
    if (error.kind() == AppError::Kind::ModelUnavailable || error.kind() == AppError::Kind::ModelCorrupted)
        body += QLatin1Char(' ') + L10n::text("notify.modelFailed.hint");
    m_notifier.notify("notify.startRefused.title", body);
}

// Every time, as a refused start: the model is on its way, and how far.
void FailureNotifier::notifyModelLoading()
{
    const std::optional<int> percent = MenuBarView::modelDownloadPercent(m_appState);
    m_notifier.notify("notify.startRefused.title", percent ? L10n::format("notify.modelDownloading.body", QString::number(*percent))
                                                           : L10n::text("notify.modelLoading.body"));
}

// Every time: the panel has gone mid-recording, and the user must learn why, and that what was
// said is kept.
void FailureNotifier::notifyCaptureLost(const AppError& error)
{
    m_notifier.notify("notify.recordingStopped.title",
                      error.errorDescription() + QLatin1Char(' ') + L10n::text("notify.recordingStopped.kept"));
}

// Every time: the speech the user asked for ended, or never began.
void FailureNotifier::notifySpeechFailed()
{
    m_notifier.notify("notify.speechFailed.title", L10n::text("notify.speechFailed.body"));
}

// Every time, as a refused start: what is missing before the hotkey dictates, and where the guide is.
void FailureNotifier::notifyHotkeyAwaitsGuide()
{
    const QString combination = m_coordinator.hotkeyManager().combinationText();
    QString body;
    if (m_appState.isModelLoaded()) {
        body = L10n::format("notify.guideUnfinished.body", combination);
    } else if (m_appState.pipelineStatus().kind() == PipelineStatus::Kind::Loading) {
        // The guide's model step is under way: a file that is present loads without a download.
        const std::optional<int> percent = MenuBarView::modelDownloadPercent(m_appState);
        body = percent ? L10n::format("notify.guideUnfinished.downloading", combination, QString::number(*percent))
                       : L10n::format("notify.guideUnfinished.loading", combination);
    } else {
        // What the guide's model step will do with the file it found under the model's name.
        switch (m_appState.modelFileState()) {
        case ModelFileState::Verified: body = L10n::format("notify.guideUnfinished.onDisk", combination); break;
        case ModelFileState::Unchecked: body = L10n::format("notify.guideUnfinished.unchecked", combination); break;
        case ModelFileState::Damaged:
            body = L10n::format("notify.guideUnfinished.damaged", combination, m_coordinator.modelInfo().sizeText());
            break;
        case ModelFileState::Missing: body = L10n::format("notify.guideUnfinished.noModel", combination); break;
        }
    }
    if (m_coordinator.guideView() == DictationControl::GuideView::Closed)
        body += QLatin1Char(' ') + L10n::text("notify.guideUnfinished.reopen");
    m_notifier.notify("notify.startRefused.title", body);
}

// Once per file and run: a full disk would otherwise repeat it after every dictation.
void FailureNotifier::notifySaveFailed(const QString& fileName, const QString& reason)
{
    m_notifier.notifyOnce(QStringLiteral("save.") + fileName, "notify.saveFailed.title",
                          L10n::format("notify.saveFailed.body", fileName, m_dataFolder, reason),
                          UserNotifier::Urgency::Critical);
}

// Every dictation it happens in: the text the user gets is not what the dictionary asks for.
void FailureNotifier::notifyReplacementsCut(const DictionaryEntry& entry)
{
    // The entry is named, not quoted whole: its `to` may be megabytes long.
    const auto shortened = [](const QString& text) {
        constexpr qsizetype kShown = 40;
        const QString line = text.left(kShown).simplified();
        return text.size() > kShown ? line + QChar(0x2026) : line;
    };
    m_notifier.notify("notify.replacementCut.title",
                      L10n::format("notify.replacementCut.body", shortened(entry.from), shortened(entry.to)));
}

// Every dictation it happens in: the panel has gone, and nothing was pasted or kept.
void FailureNotifier::notifyNothingRecognised(AppCoordinator::NoWords why)
{
    switch (why) {
    case AppCoordinator::NoWords::NothingRecognised:
        m_notifier.notify("notify.nothingRecognised.title", L10n::text("notify.nothingRecognised.body"));
        break;
    case AppCoordinator::NoWords::NothingHeard:
        m_notifier.notify("notify.nothingHeard.title", L10n::text("notify.nothingHeard.body"));
        break;
    case AppCoordinator::NoWords::ReplacedAway:
        m_notifier.notify("notify.replacedAway.title", L10n::format("notify.replacedAway.body", L10n::text("menu.dictionary")));
        break;
    }
}

// Every time: each is the answer to a press.
void FailureNotifier::notifyPressRefusedWhileKeeping(bool quitting)
{
    m_notifier.notify("notify.startRefused.title",
                      L10n::text(quitting ? "notify.pressWhileQuitting.body" : "notify.pressWhileKeeping.body"));
}

void FailureNotifier::notifyKeptDictationsRecognised(int count, int firstHourOnly)
{
    QString body = L10n::format("notify.keptDictations.body", count);
    // The rest of a longer one was never written: the user must not look for it.
    if (firstHourOnly > 0) body += QLatin1Char(' ') + L10n::text("notify.keptDictations.firstHourOnly");
    m_notifier.notify("notify.keptDictations.title", body);
}

// Every one: the recording is the only copy of what was said, and the user must know where it is.
void FailureNotifier::notifyKeptDictationUnrecognised(const QString& path)
{
    const QFileInfo file(path);
    m_notifier.notify("notify.keptUnrecognised.title",
                      L10n::format("notify.keptUnrecognised.body", file.fileName(), QDir::toNativeSeparators(file.path()),
                                   QString::number(KeptRecording::kMaxSetAside)),
                      UserNotifier::Urgency::Critical);
}

// Every one: the recording stays where a later start finds it again, and the user must know where.
void FailureNotifier::notifyKeptDictationNotSetAside(const QString& path, const QString& error)
{
    const QFileInfo file(path);
    m_notifier.notify("notify.keptUnrecognised.title",
                      L10n::format("notify.keptNotSetAside.body", file.fileName(), QDir::toNativeSeparators(file.path()),
                                   error.isEmpty() ? L10n::text("notify.keptNotSetAside.noAnswer") : L10n::localisedSystemTexts(error)),
                      UserNotifier::Urgency::Critical);
}
