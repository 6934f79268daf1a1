#pragma once

#include "app/AppCoordinator.h"
#include "platform/session/HotkeyError.h"
#include "platform/session/PasteError.h"

#include <QObject>
#include <QString>

class AppError;
class AppState;
class TextToSpeechService;
class TranscriptionHistoryManager;
class UserNotifier;
struct DictionaryEntry;

// Tells the user, through the notifier, of the failures the services meet away from any window:
// the global hotkey is unavailable, a paste failed, the recognition model could not be had, a
// start of dictation was refused (the model still loading, or the hotkey waiting for the
// first-run guide), the sound server ended a recording or refused or cut speech, a dictionary
// replacement was cut, the settings file was unreadable (wholly or in part) and kept aside, a
// file could not be saved, a press came while the dictations were being kept; and how dictations
// ended out of sight: one had no word (and why), or recordings an earlier quit kept were
// recognised into the history, or gave no word (where the recording is). Main thread only; every
// reference given to the constructor must outlive it.
class FailureNotifier final : public QObject {
    Q_OBJECT
public:
    // Says at once what start-up already found (settings kept aside).
    FailureNotifier(UserNotifier& notifier, AppState& appState, TranscriptionHistoryManager& historyManager,
                    AppCoordinator& coordinator, TextToSpeechService& speech, QObject* parent = nullptr);
    ~FailureNotifier() override;

private:
    void notifyHotkeyUnavailable(HotkeyError error);
    void notifyPasteFailed(PasteError error);
    void notifySettingsKeptAside();
    void notifySaveFailed(const QString& fileName, const QString& reason);
    void notifyModelLoadFailed(const AppError& error);
    void notifyStartRefused(const AppError& error);
    void notifyModelLoading();
    void notifyCaptureLost(const AppError& error);
    void notifySpeechFailed();
    void notifyHotkeyAwaitsGuide();
    void notifyReplacementsCut(const DictionaryEntry& entry);
    void notifyNothingRecognised(AppCoordinator::NoWords why);
    void notifyPressRefusedWhileKeeping(bool quitting);
    void notifyKeptDictationsRecognised(int count, int firstHourOnly);
    void notifyKeptDictationUnrecognised(const QString& path);
    void notifyKeptDictationNotSetAside(const QString& path, const QString& error);

    UserNotifier& m_notifier;
    AppState& m_appState;
    AppCoordinator& m_coordinator;
    // Named, never touched: the start made the folder, and a share that answers slowly (or not at
    // all) would hold the GUI thread.
    const QString m_dataFolder;
};
