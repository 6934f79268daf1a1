#pragma once

class AppState;
class QWidget;

// The "dictionary" window: the dictionary editor in a top-level window of its own, titled and
// sized for it. The caller owns the window.
QWidget* createDictionaryWindow(AppState& appState);
