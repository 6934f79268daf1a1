/*
 * Registers a factory that builds the view when called, so appState and speech must still exist
 * then.
 */
#include "speech/SpeechWindows.h"

#include "speech/TextToSpeechView.h"
#include "windows/WindowRegistry.h"

void registerSpeechWindows(WindowRegistry& registry, AppState& appState, TextToSpeechService& speech)
{
    registry.registerWindow(QStringLiteral("textToSpeech"),
                            [&appState, &speech] { return new TextToSpeechView(appState, speech); });
}
