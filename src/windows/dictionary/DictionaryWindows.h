#pragma once

#include <functional>

class AppState;
class QWidget;
class WindowRegistry;

// Registers the dictionary editor's window: "dictionary". `appState` must outlive the registry.
void registerDictionaryWindows(WindowRegistry& registry, AppState& appState);

// Builds the dictionary editor as a tab of another window (the settings'); `appState` must
// outlive the tabs it builds.
std::function<QWidget*(QWidget* parent)> dictionaryTab(AppState& appState);
