#include "HelperFocusWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>

HelperFocusWindow::HelperFocusWindow() : m_connection(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(m_connection)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    const std::uint32_t unmanaged = 1;
    // Off screen, as such windows are kept, yet mapped: only a viewable window takes the focus.
    xcb_create_window(m_connection, 0, m_window, screen->root, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
    xcb_map_window(m_connection, m_window);
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

HelperFocusWindow::~HelperFocusWindow()
{
    xcb_disconnect(m_connection);  // destroys the window; the focus reverts to the pointer's root
}

bool HelperFocusWindow::hasFocus() const
{
    if (xcb_connection_has_error(m_connection)) return false;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    const bool focused = reply && reply->focus == m_window;
    std::free(reply);
    return focused;
}
