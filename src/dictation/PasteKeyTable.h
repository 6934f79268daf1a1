#pragma once

#include "platform/session/PasteKeystroke.h"

// The keystroke that pastes into an application, chosen by what its focused window calls itself.
// Terminal emulators are listed; every other application pastes the clipboard on Ctrl+V.
PasteKey pasteKeyFor(const WindowClass& window);
