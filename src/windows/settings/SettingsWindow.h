#pragma once

#include <QString>

#include <functional>

class AppState;
class HotkeyManager;
class LLMDownloadHandlers;
class QWidget;
class TextToSpeechService;
class TranscriptionHistoryManager;
class UpdateManager;

// Builds the "settings" scene's window: the settings view wired to the application's services.
// The window owns its login-entry writer; `openWindow` opens another scene by id.
struct SettingsWindowServices {
    AppState& appState;
    TranscriptionHistoryManager& historyManager;
    LLMDownloadHandlers& llmDownloads;
    UpdateManager& updateManager;
    TextToSpeechService& speech;
    const HotkeyManager& hotkeys;
    std::function<void(const QString& sceneId)> openWindow;
    QString modelInUse;  // the recognition model this run loaded
    // Builds the dictionary tab's content (the dictionary editor); none leaves the tab empty.
    std::function<QWidget*(QWidget* parent)> dictionaryTab = {};
};

QWidget* createSettingsWindow(const SettingsWindowServices& services);
