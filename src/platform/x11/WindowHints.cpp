/*
 * Marks a window as a panel by writing its state and desktop properties to the X server over Qt's
 * own connection. The properties serve a window about to be mapped; for one already visible the
 * same wishes also go to the window manager as messages. Without a window, an X11 connection or an
 * atom for either property it returns before changing anything.
 */
#include "platform/x11/WindowHints.h"

#include "platform/x11/XcbPointers.h"
#include "platform/x11/XcbQueries.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <vector>

void WindowHints::keepOffTaskbarOnAllWorkspaces(QWindow* window)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    // winId creates the native window if there is none yet, so the properties can be set even
    // before the first show.
    const auto id = xcb_window_t(window->winId());

    const xcb_atom_t state = XcbQueries::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {XcbQueries::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 XcbQueries::atom(connection, "_NET_WM_STATE_SKIP_PAGER"),
                                 XcbQueries::atom(connection, "_NET_WM_STATE_STICKY")};
    const xcb_atom_t desktop = XcbQueries::atom(connection, "_NET_WM_DESKTOP");
    if (state == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) return;

    // The window manager reads both properties when the window is mapped; Qt adds its own states
    // (above, …) to the list at show time and keeps these.
    std::vector<xcb_atom_t> atoms;
    const XcbReplyPtr<xcb_get_property_reply_t> current(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    // Only a list of 32-bit atoms is taken over; anything else counts as empty. The value length
    // is in bytes, so 12 bytes make 3 atoms.
    if (current && current->format == 32 && current->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        atoms.assign(values, values + xcb_get_property_value_length(current.get()) / int(sizeof(xcb_atom_t)));
    }
    // Adding to the states already there keeps them through the replace below, and the search
    // stops repeated calls from listing an atom twice.
    for (xcb_atom_t atom : wanted)
        if (atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                        atoms.data());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    if (window->isVisible()) {
        // A mapped window changes state by asking the window manager.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto send = [&](xcb_atom_t type, uint32_t a, uint32_t b, uint32_t c) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = type;
            event.data.data32[0] = a;
            event.data.data32[1] = b;
            event.data.data32[2] = c;
            event.data.data32[3] = 1;  // source: a normal application
            xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        };
        constexpr uint32_t add = 1;
        send(state, add, wanted[0], wanted[1]);
        // One message carries two states at most, so the third goes in a second message with its
        // other slot zero.
        send(state, add, wanted[2], 0);
        send(desktop, allDesktops, 0, 0);
    }
    xcb_flush(connection);
}
