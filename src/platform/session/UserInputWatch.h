#pragma once

#include <memory>

// Tells whether the user has pressed a key or clicked since a moment of ours (a paste just sent):
// input that may have moved the text cursor or the keyboard focus, typed a line break, or put
// text of the user's own after ours. Left out, since none of them moves the cursor of another
// application: presses of the global hotkey, modifier keys pressed alone, the mouse wheel, and
// clicks on this process's own windows (the tray, the panel's buttons). Main thread only.
class UserInputWatch {
public:
    UserInputWatch() = default;
    virtual ~UserInputWatch() = default;
    UserInputWatch(const UserInputWatch&) = delete;
    UserInputWatch& operator=(const UserInputWatch&) = delete;

    // Forgets the input seen so far and watches from now on. Called right after a keystroke of
    // ours has gone out: input the desktop took before this call, that keystroke included, never
    // counts.
    virtual void restart() = 0;
    // Whether the user pressed a key or clicked since the last restart(). False before the first
    // restart, and where the desktop cannot tell.
    virtual bool userActedSinceRestart() = 0;
};

// One that never sees input: where the desktop does not tell (a Wayland session, a server without
// the input extension), and for tests.
std::unique_ptr<UserInputWatch> createBlindUserInputWatch();
