#include "platform/x11/X11PasteKeystroke.h"

#include "platform/x11/XcbPointers.h"
#include "platform/x11/XcbQueries.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>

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
};

namespace {

xcb_keycode_t firstKeycode(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    XcbKeySymbolsPtr symbols(xcb_key_symbols_alloc(connection));
    if (!symbols) return 0;
    XcbReplyPtr<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return list && *list != XCB_NO_SYMBOL ? *list : 0;
}

xcb_window_t rootWindow(xcb_connection_t* connection, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : XCB_NONE;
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

X11PasteKeystroke::X11PasteKeystroke() = default;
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
    xcb_connection_t* c = (*current)->handle.get();
    const xcb_window_t root = rootWindow(c, (*current)->screen);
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
    // The focus may sit on a child window of the application; WM_CLASS is on its top level.
    std::vector<xcb_window_t> ancestry;  // the focused window and its parents, the root left out
    for (xcb_window_t w = window; w != XCB_NONE && w != root; w = parentOf(c, w)) {
        if (auto found = wmClass(c, w)) return ofAnotherProcess(c, w, FocusedWindow{window, *found, w});
        ancestry.push_back(w);
    }
    // Without a class it is an application's window only when the window manager names it (or a
    // window inside it: a reparenting window manager may focus its own frame) as active.
    if (const xcb_window_t active = activeWindow(c, root); active != XCB_NONE) {
        if (std::ranges::find(ancestry, active) != ancestry.end()) return FocusedWindow{window, {}, active};
        for (xcb_window_t w = active; w != XCB_NONE && w != root; w = parentOf(c, w))
            if (w == window)
                return ofAnotherProcess(c, active, FocusedWindow{window, wmClass(c, active).value_or(WindowClass{}), active});
    }
    // Such as the window manager's own helper window, which holds the focus while every window
    // is minimised: a paste there would reach nobody.
    qCInfo(lcX11PasteKeystroke) << "The keyboard focus is on no application's window.";
    return unexpected(PasteError::NoFocusedWindow);
}

Result<void, PasteError> X11PasteKeystroke::send(PasteKey key)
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
            qCWarning(lcX11PasteKeystroke) << "No key of the keyboard map produces" << toString(key);
            return unexpected(PasteError::NoPasteKey);
        }
        keys.push_back(keycode);
    }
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
    qCInfo(lcX11PasteKeystroke) << "Paste keystroke sent:" << toString(key);
    return {};
}
