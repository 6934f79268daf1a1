/*
 * Tells whether the user has typed or clicked since the last restart(), judged from raw XInput
 * events. restart() clears the answer, selects the events, drops those already queued and takes a
 * snapshot of the keyboard. From then on readEvents(), run by the socket notifier or by
 * userActedSinceRestart(), hands each raw event to countsAsTheUsers(), which also keeps the set of
 * held modifier keys current. The first event that counts sets m_acted and ends the selection, so
 * the answer stays true until the next restart(). Without a usable X connection it stays false.
 */
#include "platform/x11/X11UserInputWatch.h"

#include "platform/x11/HotkeyKeyMap.h"
#include "platform/x11/XcbPointers.h"
#include "platform/x11/XcbQueries.h"

#include <QLoggingCategory>
#include <QObject>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

Q_LOGGING_CATEGORY(lcX11UserInputWatch, "com.parlanscribe.X11UserInputWatch")

namespace {

using DisplayPtr = UniqueCPtr<Display, XCloseDisplay>;

// Buttons 4 to 7 are the wheel, turned or tilted: the view scrolls, the cursor stays.
bool isWheel(int button)
{
    return button >= 4 && button <= 7;
}

}  // namespace

struct X11UserInputWatch::Connection {
    DisplayPtr display;
    std::unique_ptr<QSocketNotifier> notifier;  // after the display: it goes before the socket it watches
    XcbConnectionPtr queries;
    xcb_window_t root = XCB_NONE;
    // The number this server gave XInput; generic events of other extensions share the event type
    // and differ only in this.
    int inputOpcode = 0;
    // Mirrors what the server was last asked for. A fresh connection starts at false, so the next
    // select(true) really sends the request.
    bool selected = false;

    // The keyboard as it was at the last restart(), and the modifier keys held since.
    std::array<std::uint16_t, 256> modifierBitOf{};  // per keycode; 0 for other keys
    std::bitset<256> held;                           // modifier keys down
    std::vector<xcb_keycode_t> hotkeyKeycodes;
    std::uint16_t hotkeyModifiers = 0;
    std::uint16_t lockMask = 0;

    // Either reply may be null: without the mapping no key counts as a modifier, without the
    // keymap none starts out as held.
    void readKeyboard(const HotkeyCombination& hotkey)
    {
        xcb_connection_t* c = queries.get();
        modifierBitOf.fill(0);
        held.reset();
        XcbReplyPtr<xcb_get_modifier_mapping_reply_t> mapping(
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
        XcbReplyPtr<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
        if (mapping) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
            const int perModifier = mapping->keycodes_per_modifier;
            // The reply is eight rows of perModifier keycodes, in the order Shift, Lock, Control,
            // Mod1 to Mod5, padded with 0. With four per row, index 9 lies in row 2, Control, and
            // gives bit 4. A key listed in two rows collects both bits.
            for (int modifier = 0; modifier < 8; ++modifier)
                for (int i = 0; i < perModifier; ++i)
                    if (const xcb_keycode_t code = codes[modifier * perModifier + i]; code != 0)
                        modifierBitOf[code] |= std::uint16_t(1u << modifier);
        }
        // The keymap has one bit per keycode: keycode 50 is bit 2 of byte 6.
        if (keymap)
            for (int code = 0; code < 256; ++code)
                if (modifierBitOf[code] != 0 && (keymap->keys[code / 8] & (1u << (code % 8)))) held.set(code);
        const std::optional<std::uint32_t> keysym = HotkeyKeyMap::keysym(hotkey.keyCode);
        hotkeyKeycodes = keysym ? XcbQueries::keycodesFor(c, *keysym) : std::vector<xcb_keycode_t>{};
        hotkeyModifiers = HotkeyKeyMap::x11Modifiers(hotkey.modifiers);
        lockMask = std::uint16_t(XCB_MOD_MASK_LOCK | XcbQueries::modifierMaskOf(c, XK_Num_Lock)
                                 | XcbQueries::modifierMaskOf(c, XK_Scroll_Lock));
    }

    // Compares the modifier keys physically down with the hotkey's, exactly: one modifier too many
    // is no match. With Control (4) and a Num Lock on Mod2 (16) held, the mask is 20; taking out
    // the lock bits leaves 4, which matches a hotkey of Control alone.
    bool isHotkey(int keycode) const
    {
        std::uint16_t mask = 0;
        for (int code = 0; code < 256; ++code)
            if (held.test(code)) mask |= modifierBitOf[code];
        bool hotkeyKey = false;
        for (xcb_keycode_t code : hotkeyKeycodes) hotkeyKey = hotkeyKey || code == keycode;
        return hotkeyKey && (mask & ~lockMask) == hotkeyModifiers;
    }
};

X11UserInputWatch::X11UserInputWatch(const HotkeyCombination& hotkey) : m_hotkey(hotkey) {}

X11UserInputWatch::~X11UserInputWatch() = default;

X11UserInputWatch::Connection* X11UserInputWatch::connection()
{
    // Only the xcb connection is tested for errors; when it has failed, both connections are
    // dropped and opened anew.
    if (m_connection && !xcb_connection_has_error(m_connection->queries.get())) return m_connection.get();
    m_connection.reset();
    auto fresh = std::make_unique<Connection>();
    const char* problem = nullptr;
    int screen = 0;
    fresh->queries.reset(xcb_connect(nullptr, &screen));
    fresh->display.reset(XOpenDisplay(nullptr));
    int event = 0, error = 0;
    // XIQueryVersion takes the version we want and overwrites it with the one the server grants:
    // 2.0 becomes 200 and is refused, 2.1 becomes 201 and passes.
    int major = 2, minor = 2;  // 2.1 and later send raw events whatever grab is active
    if (xcb_connection_has_error(fresh->queries.get()) || !fresh->display) {
        problem = "no X display";
    } else if (!XQueryExtension(fresh->display.get(), "XInputExtension", &fresh->inputOpcode, &event, &error)
               || XIQueryVersion(fresh->display.get(), &major, &minor) != Success || major * 100 + minor < 201) {
        problem = "the X server lacks XInput 2.1";
    }
    if (problem) {
        if (!m_unavailableLogged)
            qCWarning(lcX11UserInputWatch) << "Cannot follow the user's input:" << problem
                                           << "- a dictation follows the previous one after a blank, typed input or not.";
        m_unavailableLogged = true;
        return nullptr;
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(fresh->queries.get()));
    // The server lists its screens in order, so stepping `screen` times reaches the default one
    // that xcb_connect reported.
    for (int i = 0; i < screen && roots.rem > 0; ++i) xcb_screen_next(&roots);
    fresh->root = roots.data->root;
    fresh->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(fresh->display.get()), QSocketNotifier::Read);
    QObject::connect(fresh->notifier.get(), &QSocketNotifier::activated, fresh->notifier.get(), [this] { readEvents(); });
    m_connection = std::move(fresh);
    return m_connection.get();
}

// Needs an open connection. An all-zero mask is how XInput is told to stop sending.
void X11UserInputWatch::select(bool watching)
{
    Connection& c = *m_connection;
    if (c.selected == watching) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (watching) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XISetMask(bits, XI_RawButtonPress);
    }
    // Every device, masters and slaves: a press may come twice, which changes nothing.
    XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
    XISelectEvents(c.display.get(), DefaultRootWindow(c.display.get()), &mask, 1);
    // The request would otherwise wait in Xlib's output buffer; after switching off, nothing else
    // here need send it soon.
    XFlush(c.display.get());
    c.selected = watching;
}

void X11UserInputWatch::restart()
{
    m_acted = false;
    Connection* c = connection();
    if (!c) return;
    select(true);
    // One round trip: every event the server sent before it, our keystroke's included, is then
    // in the queue, and goes.
    XSync(c->display.get(), False);
    discardQueuedEvents();
    // Read after the selection is in force, so there is no gap: a modifier that changes after this
    // snapshot also arrives as an event, and one counted in both is merely set or cleared twice.
    c->readKeyboard(m_hotkey);
}

bool X11UserInputWatch::userActedSinceRestart()
{
    // Once true, the answer needs no round trip.
    if (!m_connection || m_acted) return m_acted;
    // Whatever the user did up to now has arrived after one round trip.
    XSync(m_connection->display.get(), False);
    // XSync has moved the events from the socket into Xlib's queue, where the notifier may not see
    // them, so they are read here directly.
    readEvents();
    return m_acted;
}

void X11UserInputWatch::discardQueuedEvents()
{
    Display* display = m_connection->display.get();
    // The count is taken once and without reading the socket, so the loop cannot block and leaves
    // later arrivals for readEvents().
    for (int queued = XEventsQueued(display, QueuedAlready); queued > 0; --queued) {
        XEvent event;
        XNextEvent(display, &event);
        if (XGetEventData(display, &event.xcookie)) XFreeEventData(display, &event.xcookie);
    }
}

void X11UserInputWatch::readEvents()
{
    if (!m_connection) return;
    Display* display = m_connection->display.get();
    // Goes on after the first counted event to empty the queue. Modifiers are no longer followed
    // then, which is harmless: restart() reads them afresh.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_connection->inputOpcode) continue;
        if (!XGetEventData(display, cookie)) continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        // Judged before the event data is freed, since raw points into it.
        const bool users = !m_acted && countsAsTheUsers(cookie->evtype, raw->detail);
        XFreeEventData(display, cookie);
        if (users) {
            m_acted = true;
            qCInfo(lcX11UserInputWatch) << "The user typed or clicked since our last paste.";
            // Nothing more to learn until the next paste.
            select(false);
        }
    }
}

bool X11UserInputWatch::countsAsTheUsers(int type, int detail)
{
    Connection& c = *m_connection;
    const bool keyEvent = type == XI_RawKeyPress || type == XI_RawKeyRelease;
    // Keeps the keycode within the 256 entries of modifierBitOf and held, which it indexes below.
    if (keyEvent && (detail < 0 || detail > 255)) return false;
    switch (type) {
    case XI_RawKeyPress:
        // A modifier is recorded but does not count by itself, so the key pressed next can be
        // compared with the hotkey.
        if (c.modifierBitOf[detail] != 0) {
            c.held.set(detail);
            return false;
        }
        return !c.isHotkey(detail);
    case XI_RawKeyRelease:
        if (c.modifierBitOf[detail] != 0) c.held.reset(detail);
        return false;
    case XI_RawButtonPress:
        // The wheel is ruled out first, which spares it the round trips of the pointer query.
        return !isWheel(detail) && !XcbQueries::pointerOverOwnWindow(c.queries.get(), c.root);
    default:
        return false;
    }
}
