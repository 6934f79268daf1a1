#pragma once

class AppState;
class TextToSpeechService;
class WindowRegistry;

// Registers the speech area's windows: "textToSpeech". Both references must outlive the registry.
void registerSpeechWindows(WindowRegistry& registry, AppState& appState, TextToSpeechService& speech);
