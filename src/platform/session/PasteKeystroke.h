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

// For log lines: "Ctrl+V", … (not toString(): QTest would take one it finds for a compared value
// as its own to free).
const char* logName(PasteKey key);

// What the top-level window holding the keyboard focus calls itself (WM_CLASS on X11: instance
// and class name). Both empty when the window does not say.
struct WindowClass {
    QString instanceName;
    QString className;

    bool operator==(const WindowClass&) const = default;
};

// The window a keystroke would reach, and what its top level calls itself.
struct FocusedWindow {
    // Tells the window from every other one, also from a later window that the display gives the
    // same X id once this one is closed (it reuses the ids of closed windows).
    std::uint64_t id = 0;
    WindowClass windowClass;
    // The windows whose X clients fetch a paste sent to it (X window ids, 0 for none): its top
    // level, the application's own window (not a window manager's frame around it), and where the
    // focus is on a window inside that top level, that window: it may be another client's (a
    // window embedded from another program, as XEmbed hosts show), which fetches through its own
    // connection.
    std::uint64_t application = 0;
    std::uint64_t focused = 0;
};

// When the display server stamped a keystroke's key events, on its own clock (X server time: ms,
// wrapping around): not before `from`, not after `to`. Both 0 where the server does not say.
struct KeystrokeTime {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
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
    // Returns once the display server has taken the keystroke, with when it stamped its key events.
    virtual Result<KeystrokeTime, PasteError> send(PasteKey key) = 0;
};

// One that always fails with `reason`: where no back end can paste (and for tests). DesktopSession
// hands out the keystroke of the session at hand.
std::unique_ptr<PasteKeystroke> createUnavailablePasteKeystroke(PasteError reason);
