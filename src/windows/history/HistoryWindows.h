#pragma once

class AppState;
class TextToSpeechService;
class TranscriptionHistoryManager;
class WindowRegistry;

// Registers the history window: "history". Every reference must outlive the registry.
void registerHistoryWindows(WindowRegistry& registry, AppState& appState, TranscriptionHistoryManager& historyManager,
                            TextToSpeechService& speech);
