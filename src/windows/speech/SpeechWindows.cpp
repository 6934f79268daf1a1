#include "windows/speech/SpeechWindows.h"

#include "windows/speech/TextToSpeechView.h"
#include "windows/WindowRegistry.h"

void registerSpeechWindows(WindowRegistry& registry, AppState& appState, TextToSpeechService& speech)
{
    registry.registerWindow(QStringLiteral("textToSpeech"),
                            [&appState, &speech] {
                                auto* view = new TextToSpeechView(appState, speech);
                                view->resize(500, 450);
                                return view;
                            });
}
