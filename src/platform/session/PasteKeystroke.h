#pragma once

#include "base/Result.h"
#include "platform/session/PasteError.h"

#include <QString>

#include <cstdint>
#include <memory>

// The key combinations applications paste with. Terminal emulators leave Ctrl+V to the program
// running in them (it arrives there as the ^V control character) and paste on one of the others.
enum class PasteKey {
    ControlV,       // the clipboard, in ordinary applications
    ControlShiftV,  // the clipboard, in most terminals
    ShiftInsert,    // the PRIMARY selection, in xterm and its relatives
};

const char* toString(PasteKey key);  // for log lines: "Ctrl+V", …

// What the top-level window holding the keyboard focus calls itself (WM_CLASS on X11: instance
// and class name). Both empty when the window does not say.
struct WindowClass {
    QString instanceName;
    QString className;

    bool operator==(const WindowClass&) const = default;
};

// The window a keystroke would reach: an id that tells it from every other window while it
// exists (the X window id), and what its top level calls itself. `application` is that top level,
// the application's own window (not a window manager's frame around it): the application fetches
// a paste through the connection that made it.
struct FocusedWindow {
    std::uint64_t id = 0;
    WindowClass windowClass;
    std::uint64_t application = 0;
};

// Sends a paste keystroke to whatever window has the keyboard focus.
class PasteKeystroke {
public:
    PasteKeystroke() = default;
    virtual ~PasteKeystroke() = default;
    PasteKeystroke(const PasteKeystroke&) = delete;
    PasteKeystroke& operator=(const PasteKeystroke&) = delete;

    // Whether the user still holds a modifier key (Shift, Ctrl, Alt, Super …); a paste sent now
    // would arrive as Ctrl+Shift+V or the like.
    virtual Result<bool, PasteError> modifiersHeld() = 0;
    // The window a keystroke sent now would reach; PasteError::NoFocusedWindow when it would
    // reach none or no application's window, OwnWindowFocused when it would reach a window of
    // this process (pasting there would put the text into our own search box, or nowhere).
    virtual Result<FocusedWindow, PasteError> focusedWindow() = 0;
    // Returns once the display server has taken the keystroke.
    virtual Result<void, PasteError> send(PasteKey key) = 0;
};

// One that always fails with `reason`: where no back end can paste (and for tests). DesktopSession
// hands out the keystroke of the session at hand.
std::unique_ptr<PasteKeystroke> createUnavailablePasteKeystroke(PasteError reason);
