#include "platform/x11/X11PasteKeystroke.h"

#include "platform/x11/XcbPointers.h"
#include "platform/x11/XcbQueries.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

Q_LOGGING_CATEGORY(lcX11PasteKeystroke, "com.parlanscribe.X11PasteKeystroke")

struct X11PasteKeystroke::Connection {
    XcbConnectionPtr handle;
    int screen = 0;
    xcb_window_t clock = XCB_NONE;      // a window of ours whose property changes the server stamps
    xcb_atom_t clockProperty = XCB_NONE;
    xcb_atom_t mark = XCB_NONE;         // left on each window pasted into
};

namespace {

xcb_keycode_t firstKeycode(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    XcbKeySymbolsPtr symbols(xcb_key_symbols_alloc(connection));
    if (!symbols) return 0;
    XcbReplyPtr<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return list && *list != XCB_NO_SYMBOL ? *list : 0;
}

const xcb_screen_t* screenOf(xcb_connection_t* connection, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
    return it.rem > 0 ? it.data : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection, int screen)
{
    const xcb_screen_t* found = screenOf(connection, screen);
    return found ? found->root : XCB_NONE;
}

// WM_CLASS holds two NUL-terminated Latin-1 strings: instance name, then class name.
std::optional<WindowClass> wmClass(xcb_connection_t* c, xcb_window_t window)
{
    auto reply = replyOrNull(xcb_get_property_reply, c,
                             xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256));
    if (!reply || reply->format != 8) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return std::nullopt;
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    const QList<QByteArray> parts = value.split('\0');
    return WindowClass{QString::fromLatin1(parts.value(0)), QString::fromLatin1(parts.value(1))};
}

xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t window)
{
    auto tree = replyOrNull(xcb_query_tree_reply, c, xcb_query_tree(c, window));
    return tree ? tree->parent : XCB_NONE;
}

// The window that window managers following the desktop conventions name as active.
xcb_window_t activeWindow(xcb_connection_t* c, xcb_window_t root)
{
    const xcb_atom_t atom = XcbQueries::existingAtom(c, "_NET_ACTIVE_WINDOW");
    if (atom == XCB_NONE) return XCB_NONE;
    auto reply = replyOrNull(xcb_get_property_reply, c, xcb_get_property(c, 0, root, atom, XCB_ATOM_WINDOW, 0, 1));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return XCB_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// focused, unless topLevel is a window of ours: the launcher under the pointer, the History
// window's search box. A paste there reaches no application.
Result<FocusedWindow, PasteError> ofAnotherProcess(xcb_connection_t* c, xcb_window_t topLevel, FocusedWindow focused)
{
    if (!XcbQueries::belongsToThisProcess(c, topLevel)) return focused;
    qCInfo(lcX11PasteKeystroke) << "The keyboard focus is on a window of ours, not an application's.";
    return unexpected(PasteError::OwnWindowFocused);
}

// The server's clock now: it stamps the change of a property of our own window with it.
std::optional<xcb_timestamp_t> serverTime(xcb_connection_t* c, xcb_window_t clock, xcb_atom_t property)
{
    xcb_change_property(c, XCB_PROP_MODE_APPEND, clock, property, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    // Nothing else sends this connection events: it selects them on that window only.
    while (XcbReplyPtr<xcb_generic_event_t> event{xcb_wait_for_event(c)}) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (notify->window == clock && notify->atom == property) return notify->time;
    }
    return std::nullopt;  // the connection broke
}

// Keysyms of each combination: modifiers first, pressed in this order and released in reverse.
std::span<const xcb_keysym_t> keysymsOf(PasteKey key)
{
    static constexpr xcb_keysym_t controlV[] = {XK_Control_L, XK_v};
    static constexpr xcb_keysym_t controlShiftV[] = {XK_Control_L, XK_Shift_L, XK_v};
    static constexpr xcb_keysym_t shiftInsert[] = {XK_Shift_L, XK_Insert};
    switch (key) {
    case PasteKey::ControlV: return controlV;
    case PasteKey::ControlShiftV: return controlShiftV;
    case PasteKey::ShiftInsert: return shiftInsert;
    }
    return {};
}

}  // namespace

X11PasteKeystroke::X11PasteKeystroke() : m_identityPrefix(std::uint64_t(QRandomGenerator::system()->generate()) << 32) {}
X11PasteKeystroke::~X11PasteKeystroke() = default;

Result<X11PasteKeystroke::Connection*, PasteError> X11PasteKeystroke::connection()
{
    if (m_connection && !xcb_connection_has_error(m_connection->handle.get())) return m_connection.get();
    m_connection.reset();
    auto fresh = std::make_unique<Connection>();
    fresh->handle.reset(xcb_connect(nullptr, &fresh->screen));
    if (xcb_connection_has_error(fresh->handle.get())) {
        qCWarning(lcX11PasteKeystroke) << "Cannot connect to the X display; no paste keystroke.";
        return unexpected(PasteError::NoDisplay);
    }
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(fresh->handle.get(), &xcb_test_id);
    if (!xtest || !xtest->present) {
        qCWarning(lcX11PasteKeystroke) << "The X server has no XTEST extension; no paste keystroke.";
        return unexpected(PasteError::NoSyntheticInput);
    }
    xcb_connection_t* c = fresh->handle.get();
    const xcb_screen_t* screen = screenOf(c, fresh->screen);
    fresh->clock = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, fresh->clock, screen ? screen->root : XCB_NONE, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    fresh->clockProperty = XcbQueries::atom(c, "_PARLANSCRIBE_CLOCK");
    fresh->mark = XcbQueries::atom(c, "_PARLANSCRIBE_PASTED_INTO");
    m_connection = std::move(fresh);
    return m_connection.get();
}

Result<bool, PasteError> X11PasteKeystroke::modifiersHeld()
{
    auto current = connection();
    if (!current) return unexpected(current.error());
    xcb_connection_t* c = (*current)->handle.get();
    XcbReplyPtr<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    XcbReplyPtr<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!mapping || !keymap) return unexpected(PasteError::NoDisplay);
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int count = xcb_get_modifier_mapping_keycodes_length(mapping.get());
    for (int i = 0; i < count; ++i) {
        const xcb_keycode_t keycode = codes[i];
        if (keycode != 0 && (keymap->keys[keycode / 8] & (1u << (keycode % 8)))) return true;
    }
    return false;
}

Result<FocusedWindow, PasteError> X11PasteKeystroke::focusedWindow()
{
    auto current = connection();
    if (!current) return unexpected(current.error());
    Result<FocusedWindow, PasteError> found = locateFocus(**current);
    if (found) found->id = identityOf(**current, found->focused != 0 ? found->focused : found->application);
    return found;
}

Result<FocusedWindow, PasteError> X11PasteKeystroke::locateFocus(Connection& connection)
{
    xcb_connection_t* c = connection.handle.get();
    const xcb_window_t root = rootWindow(c, connection.screen);
    auto focus = replyOrNull(xcb_get_input_focus_reply, c, xcb_get_input_focus(c));
    if (!focus) return unexpected(PasteError::NoDisplay);
    xcb_window_t window = focus->focus;
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT || window == root) {
        // Focus follows the pointer: keys go to the top-level window under it.
        auto pointer = replyOrNull(xcb_query_pointer_reply, c, xcb_query_pointer(c, root));
        window = pointer && pointer->same_screen ? pointer->child : XCB_NONE;
    }
    if (window == XCB_NONE) {
        qCInfo(lcX11PasteKeystroke) << "No window has the keyboard focus.";
        return unexpected(PasteError::NoFocusedWindow);
    }
    // The focus may sit on a child window of the application, or on a window another client
    // embedded in it; WM_CLASS is on the top level.
    std::vector<xcb_window_t> ancestry;  // the focused window and its parents, the root left out
    for (xcb_window_t w = window; w != XCB_NONE && w != root; w = parentOf(c, w)) {
        if (auto found = wmClass(c, w)) return ofAnotherProcess(c, w, FocusedWindow{0, *found, w, window});
        ancestry.push_back(w);
    }
    // Without a class it is an application's window only when the window manager names it (or a
    // window inside it: a reparenting window manager may focus its own frame) as active.
    if (const xcb_window_t active = activeWindow(c, root); active != XCB_NONE) {
        if (std::ranges::find(ancestry, active) != ancestry.end()) return FocusedWindow{0, {}, active, window};
        for (xcb_window_t w = active; w != XCB_NONE && w != root; w = parentOf(c, w))
            if (w == window)
                return ofAnotherProcess(c, active, FocusedWindow{0, wmClass(c, active).value_or(WindowClass{}), active, 0});
    }
    // Such as the window manager's own helper window, which holds the focus while every window
    // is minimised: a paste there would reach nobody.
    qCInfo(lcX11PasteKeystroke) << "The keyboard focus is on no application's window.";
    return unexpected(PasteError::NoFocusedWindow);
}

std::uint64_t X11PasteKeystroke::identityOf(Connection& connection, xcb_window_t window)
{
    // The display gives a closed window's id to the next one it makes, which starts without
    // properties: a mark of ours on the window tells it from any later one with its id. The
    // random prefix tells our marks from those an earlier run of ours left.
    xcb_connection_t* c = connection.handle.get();
    auto marked = replyOrNull(xcb_get_property_reply, c,
                              xcb_get_property(c, 0, window, connection.mark, XCB_ATOM_CARDINAL, 0, 2));
    if (marked && marked->format == 32 && xcb_get_property_value_length(marked.get()) == 8) {
        const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(marked.get()));
        return (std::uint64_t(value[0]) << 32) | value[1];
    }
    const std::uint64_t identity = m_identityPrefix | ++m_identities;
    const std::uint32_t value[2] = {std::uint32_t(identity >> 32), std::uint32_t(identity)};
    XcbReplyPtr<xcb_generic_error_t> gone(xcb_request_check(
        c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, connection.mark, XCB_ATOM_CARDINAL, 32, 2, value)));
    return identity;  // a window gone meanwhile gets no paste anyway
}

Result<KeystrokeTime, PasteError> X11PasteKeystroke::send(PasteKey key)
{
    auto current = connection();
    if (!current) return unexpected(current.error());
    xcb_connection_t* c = (*current)->handle.get();
    // Looked up on every paste: the user may switch keyboard layouts at any time.
    std::vector<xcb_keycode_t> keys;
    for (const xcb_keysym_t keysym : keysymsOf(key)) {
        xcb_keycode_t keycode = firstKeycode(c, keysym);
        if (keycode == 0 && keysym == XK_v) keycode = firstKeycode(c, XK_V);
        if (keycode == 0) {
            qCWarning(lcX11PasteKeystroke) << "No key of the keyboard map produces" << logName(key);
            return unexpected(PasteError::NoPasteKey);
        }
        keys.push_back(keycode);
    }
    // The server stamps each key event with its clock as it takes it; a request for the paste that
    // carries a time between these two answers this keystroke.
    const std::optional<xcb_timestamp_t> before = serverTime(c, (*current)->clock, (*current)->clockProperty);
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t keycode : keys)
        cookies.push_back(xcb_test_fake_input_checked(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        cookies.push_back(xcb_test_fake_input_checked(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    for (xcb_void_cookie_t cookie : cookies) {
        XcbReplyPtr<xcb_generic_error_t> error(xcb_request_check(c, cookie));
        if (error) {
            // Never leave a key logically held down.
            for (auto it = keys.rbegin(); it != keys.rend(); ++it)
                xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
            qCWarning(lcX11PasteKeystroke) << "The X server refused a synthetic key event, error" << error->error_code;
            return unexpected(PasteError::NoSyntheticInput);
        }
    }
    const std::optional<xcb_timestamp_t> after = serverTime(c, (*current)->clock, (*current)->clockProperty);
    qCInfo(lcX11PasteKeystroke) << "Paste keystroke sent:" << logName(key);
    if (!before || !after) return KeystrokeTime{};
    return KeystrokeTime{*before, *after};
}
