#pragma once

#include "platform/session/PasteKeystroke.h"

#include <cstdint>
#include <memory>

// The X11 back end: XTEST key events (modifiers down, key down, key up, modifiers up) that the
// server delivers to the focused window as if typed. Keeps one X connection of its own, opened on
// first use and reopened after the server went away. Leaves a property of its own on each window
// it finds focused, to know it again. Main thread only.
class X11PasteKeystroke final : public PasteKeystroke {
public:
    X11PasteKeystroke();
    ~X11PasteKeystroke() override;

    Result<bool, PasteError> modifiersHeld() override;
    Result<FocusedWindow, PasteError> focusedWindow() override;
    Result<KeystrokeTime, PasteError> send(PasteKey key) override;

private:
    struct Connection;
    Result<Connection*, PasteError> connection();
    // The focused window, id left 0.
    Result<FocusedWindow, PasteError> locateFocus(Connection& connection);
    std::uint64_t identityOf(Connection& connection, std::uint32_t window);

    std::unique_ptr<Connection> m_connection;
    std::uint64_t m_identityPrefix;  // random, in the upper half
    std::uint32_t m_identities = 0;
};
