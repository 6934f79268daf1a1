#pragma once

#include "platform/session/HotkeyCombination.h"
#include "platform/session/UserInputWatch.h"

#include <memory>

// The X11 back end: XInput 2 raw key and button events of the root window, which the server sends
// whichever window has the focus and whatever grab is active, while every key still reaches its
// application. Selected from restart() until the first input of the user's, so that no other key
// of the session wakes this process.
//
// Our paste keystroke never shows: restart() comes after the server has handled it (the XTEST
// requests are checked, and the server processes fake input as it handles the request), and
// throws away every event that came before one round trip. Keys sent by other programs through
// XTEST (xdotool, say) count as the user's. The hotkey is told by its keys: a press of its key
// while exactly its modifiers are held (the lock modifiers aside), as the grab matches it; the
// modifiers held are followed from the raw presses and releases, starting from the keymap read
// at restart(). Keeps two X connections of its own, opened at the first restart(): one for the
// events (Xlib, which XInput 2 needs) and one for questions (xcb, where a vanished window is an
// error value, not Xlib's process-ending default handler). Main thread only.
class X11UserInputWatch final : public UserInputWatch {
public:
    explicit X11UserInputWatch(const HotkeyCombination& hotkey);
    ~X11UserInputWatch() override;

    void restart() override;
    bool userActedSinceRestart() override;

private:
    struct Connection;
    Connection* connection();
    // Handles every event that has arrived, or throws them away.
    void readEvents();
    void discardQueuedEvents();
    void select(bool watching);
    // The user's: anything but the hotkey, a modifier alone, the wheel, a click on our windows.
    bool countsAsTheUsers(int type, int detail);

    HotkeyCombination m_hotkey;
    std::unique_ptr<Connection> m_connection;
    bool m_unavailableLogged = false;
    bool m_acted = false;
};
