#pragma once

// Desktops that name no icon theme (bare X sessions, some window managers) would show blank
// buttons and menu entries: icons the desktop's theme lacks then come from Adwaita, installed with
// the application. Called once at start, once the application object exists.
void useSymbolThemeFallback();
