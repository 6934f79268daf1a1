#pragma once

#include <QString>

#include <functional>

class AppState;
class HotkeyManager;
class LLMDownloadHandlers;
class QWidget;
class TranscriptionHistoryManager;
class UpdateManager;

// Builds the "settings" scene's window: the settings view wired to the application's services.
// The window owns its login-entry writer; `openWindow` opens another scene by id.
struct SettingsWindowServices {
    AppState& appState;
    TranscriptionHistoryManager& historyManager;
    LLMDownloadHandlers& llmDownloads;
    UpdateManager& updateManager;
    const HotkeyManager& hotkeys;
    std::function<void(const QString& sceneId)> openWindow;
    QString modelInUse;  // the recognition model this run loaded
    // Build the tabs other areas own: the dictionary editor and the text-to-speech settings; none
    // leaves that tab empty.
    std::function<QWidget*(QWidget* parent)> dictionaryTab = {};
    std::function<QWidget*(QWidget* parent)> speechTab = {};
};

QWidget* createSettingsWindow(const SettingsWindowServices& services);
