#include "platform/x11/X11PasteKeystroke.h"

#include "platform/x11/XcbPointers.h"

#include <QLoggingCategory>

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <vector>

Q_LOGGING_CATEGORY(lcX11PasteKeystroke, "com.parlanscribe.X11PasteKeystroke")

struct X11PasteKeystroke::Connection {
    XcbConnectionPtr handle;
};

namespace {

xcb_keycode_t firstKeycode(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    XcbKeySymbolsPtr symbols(xcb_key_symbols_alloc(connection));
    if (!symbols) return 0;
    XcbReplyPtr<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return list && *list != XCB_NO_SYMBOL ? *list : 0;
}

}  // namespace

X11PasteKeystroke::X11PasteKeystroke() = default;
X11PasteKeystroke::~X11PasteKeystroke() = default;

Result<X11PasteKeystroke::Connection*, PasteError> X11PasteKeystroke::connection()
{
    if (m_connection && !xcb_connection_has_error(m_connection->handle.get())) return m_connection.get();
    m_connection.reset();
    auto fresh = std::make_unique<Connection>();
    fresh->handle.reset(xcb_connect(nullptr, nullptr));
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

Result<void, PasteError> X11PasteKeystroke::send()
{
    auto current = connection();
    if (!current) return unexpected(current.error());
    xcb_connection_t* c = (*current)->handle.get();
    // Looked up on every paste: the user may switch keyboard layouts at any time.
    const xcb_keycode_t control = firstKeycode(c, XK_Control_L);
    xcb_keycode_t v = firstKeycode(c, XK_v);
    if (v == 0) v = firstKeycode(c, XK_V);
    if (control == 0 || v == 0) {
        qCWarning(lcX11PasteKeystroke) << "No key of the keyboard map produces Control or V.";
        return unexpected(PasteError::NoPasteKey);
    }
    const struct { std::uint8_t type; xcb_keycode_t key; } events[] = {
        {XCB_KEY_PRESS, control}, {XCB_KEY_PRESS, v}, {XCB_KEY_RELEASE, v}, {XCB_KEY_RELEASE, control}};
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto& event : events)
        cookies.push_back(xcb_test_fake_input_checked(c, event.type, event.key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    for (xcb_void_cookie_t cookie : cookies) {
        XcbReplyPtr<xcb_generic_error_t> error(xcb_request_check(c, cookie));
        if (error) {
            // Never leave Control or V logically held down.
            xcb_test_fake_input(c, XCB_KEY_RELEASE, v, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
            qCWarning(lcX11PasteKeystroke) << "The X server refused a synthetic key event, error" << error->error_code;
            return unexpected(PasteError::NoSyntheticInput);
        }
    }
    qCInfo(lcX11PasteKeystroke) << "Paste keystroke sent.";
    return {};
}
