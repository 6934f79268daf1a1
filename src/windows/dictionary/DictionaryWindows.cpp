/*
 * Supplies the dictionary editor through two factories that capture the app state by reference:
 * one builds a window on request, the other a tab under the parent it is given.
 */
#include "windows/dictionary/DictionaryWindows.h"

#include "windows/WindowRegistry.h"
#include "windows/dictionary/DictionarySettingsView.h"
#include "windows/dictionary/DictionaryWindow.h"

void registerDictionaryWindows(WindowRegistry& registry, AppState& appState)
{
    registry.registerWindow(QStringLiteral("dictionary"), [&appState] { return createDictionaryWindow(appState); });
}

std::function<QWidget*(QWidget* parent)> dictionaryTab(AppState& appState)
{
    return [&appState](QWidget* parent) { return new DictionarySettingsView(appState, {}, {}, parent); };
}
