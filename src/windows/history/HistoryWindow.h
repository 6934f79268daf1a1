#pragma once

class AppState;
class QWidget;
class TextToSpeechService;
class TranscriptionHistoryManager;

// The "history" window: the history view in a top-level window of its own, titled and sized for
// it. The caller owns the window.
QWidget* createHistoryWindow(AppState& appState, TranscriptionHistoryManager& historyManager, TextToSpeechService& speech);
