/*
 * Answers small questions about atoms, windows and the keyboard, each by blocking round trips on
 * the connection the caller passes in. Nothing is cached, so an answer reflects the server's state
 * at the time of the call. A request that fails gives the same result as a plain no: no atom,
 * false, an empty list or a zero mask.
 */
#include "platform/x11/XcbQueries.h"

#include "platform/x11/XcbPointers.h"

#include <QByteArray>

#include <unistd.h>

#include <climits>

namespace XcbQueries {

namespace {

QByteArray hostName()
{
    // The last byte is kept out of gethostname's reach, so the name ends in a zero even if it was
    // cut short.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return QByteArray(name);
}

}  // namespace

namespace {

// The name travels with its length and needs no terminating zero.
xcb_atom_t interned(xcb_connection_t* c, std::string_view name, bool onlyIfExists)
{
    auto atom = replyOrNull(xcb_intern_atom_reply, c, xcb_intern_atom(c, onlyIfExists, std::uint16_t(name.size()), name.data()));
    return atom ? atom->atom : xcb_atom_t(XCB_NONE);
}

}  // namespace

// XCB_NONE when no client has interned the name yet; asking does not create it.
xcb_atom_t existingAtom(xcb_connection_t* c, std::string_view name)
{
    return interned(c, name, true);
}

// Creates the atom if need be, so XCB_NONE here means that the request failed.
xcb_atom_t atom(xcb_connection_t* c, std::string_view name)
{
    return interned(c, name, false);
}

bool belongsToThisProcess(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_atom_t pidAtom = existingAtom(c, "_NET_WM_PID");
    if (pidAtom == XCB_NONE) return false;  // no client has ever set one
    // Lengths are requested in units of four bytes but reported in bytes: one unit asked for, at
    // least 4 bytes expected back.
    auto pid = replyOrNull(xcb_get_property_reply, c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    if (!pid || pid->format != 32 || xcb_get_property_value_length(pid.get()) < 4) return false;
    if (*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) != std::uint32_t(::getpid())) return false;
    // A process id means something only on the host it was handed out on.
    auto machine = replyOrNull(xcb_get_property_reply, c,
                               xcb_get_property(c, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 0, 64));
    // A window that names no host is accepted on its process id alone.
    if (!machine || machine->format != 8 || xcb_get_property_value_length(machine.get()) <= 0) return true;
    QByteArray host(static_cast<const char*>(xcb_get_property_value(machine.get())),
                    xcb_get_property_value_length(machine.get()));
    while (host.endsWith('\0')) host.chop(1);
    // The names must match exactly: "desk" and "desk.lan" count as different hosts.
    return host == hostName();
}

bool pointerOverOwnWindow(xcb_connection_t* c, xcb_window_t root)
{
    // Down from the root through the windows under the pointer: a window manager's frame, the
    // application's top level, a tray's embedded icon.
    constexpr int kMaxDepth = 16;
    xcb_window_t window = root;
    // Each query returns the child under the pointer, which is tested and then queried in turn. If
    // the root yields a frame of the window manager's and the frame yields our top level, the
    // second pass returns true. A window that vanishes on the way ends the search with false.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        auto pointer = replyOrNull(xcb_query_pointer_reply, c, xcb_query_pointer(c, window));
        if (!pointer || !pointer->same_screen || pointer->child == XCB_NONE) return false;
        window = pointer->child;
        if (belongsToThisProcess(c, window)) return true;
    }
    return false;
}

// Several keys may carry one keysym, and all are returned. The list ends at a zero, which is no
// valid keycode.
std::vector<xcb_keycode_t> keycodesFor(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    XcbKeySymbolsPtr symbols(xcb_key_symbols_alloc(connection));
    std::vector<xcb_keycode_t> keycodes;
    if (!symbols) return keycodes;
    XcbReplyPtr<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    for (const xcb_keycode_t* code = list.get(); code && *code != XCB_NO_SYMBOL; ++code)
        keycodes.push_back(*code);
    return keycodes;
}

std::uint16_t modifierMaskOf(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    const std::vector<xcb_keycode_t> keycodes = keycodesFor(connection, keysym);
    if (keycodes.empty()) return 0;
    XcbReplyPtr<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The first row holding one of the keys decides: with four keycodes per row, a match at index
    // 17 is row 4, Mod2, and returns 16. Empty slots are 0 and match nothing, as keycodesFor()
    // never returns 0.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            for (xcb_keycode_t keycode : keycodes)
                if (codes[modifier * perModifier + i] == keycode) return std::uint16_t(1u << modifier);
    return 0;
}

}  // namespace XcbQueries
