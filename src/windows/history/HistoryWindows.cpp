/*
 * Gives the registry a factory that builds a new history window at each call, using the captured
 * references instead of copies.
 */
#include "windows/history/HistoryWindows.h"

#include "windows/WindowRegistry.h"
#include "windows/history/HistoryWindow.h"

void registerHistoryWindows(WindowRegistry& registry, AppState& appState, TranscriptionHistoryManager& historyManager,
                            TextToSpeechService& speech)
{
    registry.registerWindow(QStringLiteral("history"), [&appState, &historyManager, &speech] {
        return createHistoryWindow(appState, historyManager, speech);
    });
}
