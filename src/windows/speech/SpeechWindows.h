#pragma once

#include <functional>

class AppState;
class QWidget;
class TextToSpeechService;
class WindowRegistry;

// Registers the speech area's windows: "textToSpeech". Both references must outlive the registry.
void registerSpeechWindows(WindowRegistry& registry, AppState& appState, TextToSpeechService& speech);

// Builds the speech settings as a tab of another window (the settings'); both references must
// outlive the tabs it builds.
std::function<QWidget*(QWidget* parent)> speechSettingsTab(AppState& appState, TextToSpeechService& speech);
