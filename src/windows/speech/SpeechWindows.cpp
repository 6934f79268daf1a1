/*
 * Hands out the text-to-speech window and settings tab as factories, so each widget is built only
 * when its factory runs.
 */
#include "windows/speech/SpeechWindows.h"

#include "windows/WindowRegistry.h"
#include "windows/speech/TextToSpeechSettingsTab.h"
#include "windows/speech/TextToSpeechView.h"

void registerSpeechWindows(WindowRegistry& registry, AppState& appState, TextToSpeechService& speech)
{
    // Capturing a reference parameter by reference binds the object it names, so the lambda stays
    // usable after this function returns.
    registry.registerWindow(QStringLiteral("textToSpeech"),
                            [&appState, &speech] {
                                auto* view = new TextToSpeechView(appState, speech);
                                view->resize(500, 450);
                                return view;
                            });
}

std::function<QWidget*(QWidget* parent)> speechSettingsTab(AppState& appState, TextToSpeechService& speech)
{
    return [&appState, &speech](QWidget* parent) { return new TextToSpeechSettingsTab(appState, speech, parent); };
}
