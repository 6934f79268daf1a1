#pragma once

#include "platform/session/HotkeyCombination.h"
#include "platform/session/HotkeyListener.h"
#include "platform/session/PasteKeystroke.h"
#include "platform/session/SelectionRequestWatch.h"
#include "platform/session/UserInputWatch.h"

#include <QString>

#include <memory>

// Why keys and keystrokes of ours cannot reach other applications: the global hotkey would not
// see them, a synthetic paste would not arrive.
enum class InputAccessProblem {
    None,
    WaylandSession,  // an X11 grab sees keys only while an X11 window has focus; synthetic keys reach X11 windows only
    NoDisplay,       // no display server reachable
    NoXTest,         // the X server offers no XTest extension
};

// The desktop session this process runs in, decided once: it hands out the back ends that differ
// between X11 and Wayland, so nothing above the platform layer asks which one it is. A Wayland
// back end (portals) plugs in here. Thread-safe: it keeps no state beyond its kind.
class DesktopSession {
public:
    enum class Kind { X11, Wayland };

    DesktopSession() = default;
    virtual ~DesktopSession() = default;
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    virtual Kind kind() const = 0;
    // The global hotkey's listener; where the session has none, one whose start() says why.
    virtual std::unique_ptr<HotkeyListener> createHotkeyListener() const = 0;
    // The paste keystroke's sender; where the session has none, one that fails with the reason.
    virtual std::unique_ptr<PasteKeystroke> createPasteKeystroke() const = 0;
    // The watch on the user's own input between two pastes; presses of `hotkey` do not count. Where
    // the session cannot tell, one that never sees any.
    virtual std::unique_ptr<UserInputWatch> createUserInputWatch(const HotkeyCombination& hotkey) const = 0;
    // The watch on who asks for the selections a paste borrows; where the session cannot tell, one
    // that never sees a request. Needs the QGuiApplication.
    virtual std::unique_ptr<SelectionRequestWatch> createSelectionRequestWatch() const = 0;
    // Whether the hotkey and synthetic paste can reach other applications; asked afresh on every
    // call (a display may come and go).
    virtual InputAccessProblem inputAccessProblem() const = 0;
    // "Ctrl+Shift+Space": the combination as the user presses it on this desktop, for menus and
    // messages; empty when the stored key has no equivalent here. Both sessions name keys by
    // their xkb keysyms.
    virtual QString combinationText(const HotkeyCombination& combination) const;
};

// The session of this process: Wayland when WAYLAND_DISPLAY is set (X11 clients then run on
// XWayland), else X11.
std::unique_ptr<DesktopSession> createDesktopSession();
