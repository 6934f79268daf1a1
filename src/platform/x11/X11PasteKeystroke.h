#pragma once

#include "platform/session/PasteKeystroke.h"

#include <memory>

// The X11 back end: XTEST key events (modifiers down, key down, key up, modifiers up) that the
// server delivers to the focused window as if typed. Keeps one X connection of its own, opened on
// first use and reopened after the server went away. Main thread only.
class X11PasteKeystroke final : public PasteKeystroke {
public:
    X11PasteKeystroke();
    ~X11PasteKeystroke() override;

    Result<bool, PasteError> modifiersHeld() override;
    Result<FocusedWindow, PasteError> focusedWindow() override;
    Result<void, PasteError> send(PasteKey key) override;

private:
    struct Connection;
    Result<Connection*, PasteError> connection();

    std::unique_ptr<Connection> m_connection;
};
