#pragma once

#include "platform/core/Result.h"
#include "platform/x11/PasteError.h"

#include <memory>

// Sends the paste keystroke (Ctrl+V) to whatever window has the keyboard focus.
class PasteKeystroke {
public:
    PasteKeystroke() = default;
    virtual ~PasteKeystroke() = default;
    PasteKeystroke(const PasteKeystroke&) = delete;
    PasteKeystroke& operator=(const PasteKeystroke&) = delete;

    // Whether the user still holds a modifier key (Shift, Ctrl, Alt, Super …); a paste sent now
    // would arrive as Ctrl+Shift+V or the like.
    virtual Result<bool, PasteError> modifiersHeld() = 0;
    virtual Result<void, PasteError> send() = 0;
};

// The back end for the session this process runs in.
std::unique_ptr<PasteKeystroke> createPasteKeystroke();
// One that always fails with `reason`: where no back end can paste (and for tests).
std::unique_ptr<PasteKeystroke> createUnavailablePasteKeystroke(PasteError reason);
