#pragma once

#include "model/PipelineStatus.h"
#include "model/TranscriptionLanguage.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class AppState;
class HotkeyManager;
class QAction;
class QLabel;
class QMenu;
class QWidgetAction;
class TranscriptionHistoryManager;
class UpdateManager;

// The application's menu, shown from the tray icon (or the launcher window where there is no
// tray): the dictation status, start/stop, the recognition language, the latest text (a click
// copies it), the tool windows, settings, the update check and quit. It follows AppState, the
// history and the update checker live. Its only writes are the language setting (saved at once)
// and the clipboard; everything else goes to the callbacks. Main thread only.
class MenuBarView final : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onToggleRecording;
        std::function<void()> onOpenFileTranscription;
        std::function<void()> onOpenTextToSpeech;
        std::function<void()> onOpenDictionary;
        std::function<void()> onOpenHistory;
        std::function<void()> onOpenSettings;
        std::function<void()> onQuit;
        // Loads the recognition model again (downloading it when missing) after a failed load.
        std::function<void()> onRetryModelDownload;
    };

    static constexpr int kTextTailLength = 80;

    MenuBarView(AppState& appState, TranscriptionHistoryManager& historyManager, UpdateManager& updateManager,
                const HotkeyManager& hotkeyManager, Actions actions, QObject* parent = nullptr);
    ~MenuBarView() override;

    QMenu* menu() const { return m_menu.get(); }

    // The icon asset for a status: "MenuBarIconError", "MenuBarIconActive" or "MenuBarIcon".
    static QString iconName(const PipelineStatus& status);
    static QColor statusColor(PipelineStatus::Kind kind);
    // The status line of the menu, the launcher and the tray tooltip: the status text, with the
    // download's percentage while the recognition model is being downloaded, "not loaded"
    // instead of "Ready" while there is no model, and, in its place, the recognition of a dictation
    // kept from an earlier run with its percentage while one goes on.
    static QString statusLine(const AppState& appState);
    // The download's whole percentage while the recognition model is being downloaded; none while
    // a file that is present is checked or loaded, and when nothing loads.
    static std::optional<int> modelDownloadPercent(const AppState& appState);
    // Whether the status is a failed model load, which the menu offers to retry.
    static bool offersModelRetry(const PipelineStatus& status);
    // The last `length` user-perceived characters of a text (all of it when shorter).
    static QString lastCharacters(const QString& text, int length = kTextTailLength);

    // The settings' hotkey as pressed on this desktop ("Ctrl+Shift+Space"), shown after the
    // start/stop text; empty when the stored key has no equivalent here.
    QString hotkeyText() const;

private:
    void build();
    void refresh();
    void refreshStatus();
    void refreshTranscription();
    void selectLanguage(TranscriptionLanguage language);
    void copyNewestRecord();
    QAction* addItem(const char* key, const char* iconTheme, const char* objectName, std::function<void()> action);
    static void call(const std::function<void()>& action);

    AppState& m_appState;
    TranscriptionHistoryManager& m_historyManager;
    UpdateManager& m_updateManager;
    const HotkeyManager& m_hotkeyManager;
    Actions m_actions;

    std::unique_ptr<QMenu> m_menu;
    QLabel* m_statusDot = nullptr;
    QLabel* m_statusText = nullptr;
    QAction* m_toggle = nullptr;
    QAction* m_retryModelDownload = nullptr;
    std::map<TranscriptionLanguage, QAction*> m_languages;
    QWidgetAction* m_transcriptionHeader = nullptr;
    QLabel* m_transcriptionHeaderLabel = nullptr;
    QWidgetAction* m_liveText = nullptr;
    QLabel* m_liveTextLabel = nullptr;
    QAction* m_lastText = nullptr;
    QAction* m_transcriptionSeparator = nullptr;
    QAction* m_checkForUpdates = nullptr;
};
