#pragma once

#include <cstdint>

struct xcb_connection_t;

// Holds the keyboard focus the way a window manager's own helper window holds it while every
// window is minimised: input-only, unmanaged, without a class, and named active by nobody. The
// window, and with it the focus, goes with the object.
class HelperFocusWindow final {
public:
    HelperFocusWindow();
    ~HelperFocusWindow();
    HelperFocusWindow(const HelperFocusWindow&) = delete;
    HelperFocusWindow& operator=(const HelperFocusWindow&) = delete;

    // Whether the window exists and has the focus now.
    bool hasFocus() const;

private:
    xcb_connection_t* m_connection;
    std::uint32_t m_window = 0;
};
