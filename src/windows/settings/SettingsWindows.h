#pragma once

#include "windows/settings/SettingsWindow.h"

class WindowRegistry;

// Registers the settings window: "settings". Without an `openWindow` of its own, the window opens
// other scenes through `registry`. Every reference in `services` must outlive the registry.
void registerSettingsWindows(WindowRegistry& registry, SettingsWindowServices services);
