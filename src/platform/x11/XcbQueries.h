#pragma once

// Questions to the X server about windows and keys, asked over a connection of the caller's.
// Include from .cpp files only.

#include <xcb/xcb.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace XcbQueries {

// The atom of that name; none when no client has made it yet (so no window can carry it).
xcb_atom_t existingAtom(xcb_connection_t* connection, std::string_view name);
// The atom of that name, made if no client has yet; none only when the server does not answer.
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name);

// Whether window was made by this process: its _NET_WM_PID names our process id and, where it
// says which host it runs on (WM_CLIENT_MACHINE), that host is this one. Qt sets both on every
// top-level window it makes. False for a window that has gone meanwhile.
bool belongsToThisProcess(xcb_connection_t* connection, xcb_window_t window);

// Whether the pointer rests on a window of this process, or on one nested in it.
bool pointerOverOwnWindow(xcb_connection_t* connection, xcb_window_t root);

// Every keycode that produces keysym in the current keyboard map.
std::vector<xcb_keycode_t> keycodesFor(xcb_connection_t* connection, xcb_keysym_t keysym);

// The modifier bit a key is bound to on this server (Num Lock is usually Mod2), or 0.
std::uint16_t modifierMaskOf(xcb_connection_t* connection, xcb_keysym_t keysym);

}  // namespace XcbQueries
