// A window in a process of its own that takes pastes as a toolkit does, with the timing a test
// gives it: on its paste keystroke it asks the selection's owner for its list of formats
// (TARGETS) at once, then for UTF8_STRING after each of the given delays, all from a requestor
// window of its own (as toolkits do), and puts the last answer into its one-line field. Ctrl+V
// and Ctrl+Shift+V paste the clipboard, Shift+Insert the PRIMARY selection. Reports on stdout,
// one line each:
//   READY                        mapped, with the keyboard focus
//   KEY <combination>            a paste keystroke arrived ("Ctrl+V", "Shift+Insert")
//   LISTED                       the owner answered the request for its formats
//   GOT <ms> <text>              an answer, this long after its keystroke, percent-encoded (empty
//                                when the owner refused or there was none)
//   TEXT <monotonic µs> <text>   the field after a paste, percent-encoded, as TargetWindow reports
//   READY                        again after --recreate
// Arguments: --ask-after MS[,MS…] (default 0), --never (asks for the formats only), --class NAME (the class of
// its WM_CLASS, "PasteWindow" by default; a terminal's name gets a terminal's paste keystroke),
// --late MS[,MS…] (handles its paste keystrokes one at a time, as a busy window does: the formats
// and the text for the n-th, together, the n-th MS after the first keystroke, and no sooner than
// the keystroke itself),
// --again MS (with --late: asks for the text of its first paste keystroke once more, MS after it,
// stamped as before; the answer goes nowhere; MS comes before the next keystroke's asks),
// --time key|none|asked|key-then-asked|key-then-none (what its requests are stamped with: the key
// event's time, as GTK, Qt and xterm do, by default; no time, CurrentTime, as Chromium does; the
// server's time when it asks, as Firefox does; the key event's time for the first request of each
// paste, the one for its formats, and the server's time when it asks for the rest, as Firefox's are
// when its first one falls within the keystroke; or the key event's time for the formats and no
// time for the rest),
// --skip-first (asks nothing for its first paste keystroke), --recreate (once its first paste is
// in, it closes its window and makes a new one with the same id, as the server gives a closed
// window's id to a new one), --embedded (its window, without a class, sits inside a top level that
// another X client of this process made, as XEmbed hosts show another program's window),
// --multiple (asks for the text inside a MULTIPLE request, as a pair with UTF8_STRING, as older
// toolkits may).
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long monotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::string percentEncoded(const std::string& text)
{
    std::string encoded;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

void report(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// One request of a paste, due at `at`.
struct Ask {
    Clock::time_point at;
    xcb_atom_t selection;
    xcb_atom_t target;
    xcb_timestamp_t time;
    Clock::time_point keystroke;
    bool last;  // its answer goes into the field
};

// The title the tests find it by, and its class.
void nameTopLevel(xcb_connection_t* c, xcb_window_t window, const std::string& instanceName, const std::string& className)
{
    const std::string title = "Parlanscribe test paste window";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, std::uint32_t(title.size()), title.data());
    const std::string wmClass = instanceName + '\0' + className + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, std::uint32_t(wmClass.size()), wmClass.data());
}

// Makes the window that takes the focus and the pastes: a top level, or a child of host.
void makeWindow(xcb_connection_t* c, const xcb_screen_t* screen, xcb_window_t window, xcb_window_t host,
                const std::string& className)
{
    const std::uint32_t values[] = {screen->white_pixel,
                                    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, host != XCB_NONE ? host : screen->root, host != XCB_NONE ? 0 : 100,
                      host != XCB_NONE ? 0 : 100, 400, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    if (host != XCB_NONE) {
        // What an XEmbed client says of itself: protocol version 0, mapped.
        const std::uint32_t info[] = {0, 1};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_XEMBED_INFO"), atom(c, "_XEMBED_INFO"), 32, 2, info);
    } else {
        nameTopLevel(c, window, "pastewindow", className);
    }
    xcb_map_window(c, window);
}

// The host of an embedded window: a top level with a title and a class, of a connection of its own.
xcb_window_t makeHost(xcb_connection_t* c, const xcb_screen_t* screen, const std::string& className)
{
    const xcb_window_t host = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, host, screen->root, 100, 100, 400, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &screen->white_pixel);
    nameTopLevel(c, host, "pastehost", className);
    xcb_map_window(c, host);
    // Made on the server before the other connection puts a window into it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return host;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> delays{0};
    bool never = false;
    std::vector<int> late;
    std::string stamp = "key";
    int again = -1;
    bool skipFirst = false;
    bool recreate = false;
    bool embedded = false;
    bool multiple = false;
    std::string className = "PasteWindow";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--never") {
            never = true;
        } else if (arg == "--skip-first") {
            skipFirst = true;
        } else if (arg == "--recreate") {
            recreate = true;
        } else if (arg == "--multiple") {
            multiple = true;
        } else if (arg == "--embedded") {
            embedded = true;
        } else if (arg == "--late" && i + 1 < argc) {
            for (char* part = std::strtok(argv[++i], ","); part; part = std::strtok(nullptr, ",")) late.push_back(std::atoi(part));
        } else if (arg == "--again" && i + 1 < argc) {
            again = std::atoi(argv[++i]);
        } else if (arg == "--time" && i + 1 < argc) {
            stamp = argv[++i];
        } else if (arg == "--class" && i + 1 < argc) {
            className = argv[++i];
        } else if (arg == "--ask-after" && i + 1 < argc) {
            delays.clear();
            for (char* part = std::strtok(argv[++i], ","); part; part = std::strtok(nullptr, ",")) delays.push_back(std::atoi(part));
        }
    }

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_atom_t property = atom(c, "PARLANSCRIBE_PASTE");
    const xcb_atom_t multipleTarget = atom(c, "MULTIPLE");
    const xcb_atom_t atomPair = atom(c, "ATOM_PAIR");
    const xcb_atom_t pairs = atom(c, "PARLANSCRIBE_PAIRS");

    // The host of an embedded window is another client's, as in a real XEmbed host.
    xcb_connection_t* hostConnection = embedded ? xcb_connect(nullptr, nullptr) : nullptr;
    if (hostConnection && xcb_connection_has_error(hostConnection)) return 1;
    const xcb_window_t host = hostConnection ? makeHost(hostConnection, screen, className) : XCB_NONE;
    const xcb_window_t window = xcb_generate_id(c);
    makeWindow(c, screen, window, host, className);
    // Toolkits receive selections on a window of their own, not on the one that has the focus.
    const xcb_window_t requestor = xcb_generate_id(c);
    const std::uint32_t requestorMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &requestorMask);
    xcb_flush(c);

    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    std::deque<Ask> asks;
    bool awaiting = false;  // a request is out
    Ask current{};
    std::string field;
    bool ready = false;
    int keystrokes = 0;
    Clock::time_point first{};  // the first paste keystroke

    while (true) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
                // No window manager on the test display: the window takes the focus itself.
                xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
                break;
            case XCB_FOCUS_IN:
                if (!ready && reinterpret_cast<xcb_focus_in_event_t*>(event)->event == window) {
                    ready = true;
                    report("READY");
                }
                break;
            case XCB_KEY_PRESS: {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, key->detail, 0);
                const bool control = key->state & XCB_MOD_MASK_CONTROL;
                const bool shift = key->state & XCB_MOD_MASK_SHIFT;
                xcb_atom_t selection = XCB_ATOM_NONE;
                if ((keysym == XK_v || keysym == XK_V) && control) {
                    selection = clipboard;
                    report(shift ? "KEY Ctrl+Shift+V" : "KEY Ctrl+V");
                } else if (keysym == XK_Insert && shift && !control) {
                    selection = XCB_ATOM_PRIMARY;
                    report("KEY Shift+Insert");
                }
                if (selection == XCB_ATOM_NONE) break;
                const Clock::time_point now = Clock::now();
                if (keystrokes++ == 0) first = now;
                if (skipFirst && keystrokes == 1) break;
                if (!late.empty()) {
                    const auto at = std::max(now, first + std::chrono::milliseconds(late.at(std::min<std::size_t>(keystrokes, late.size()) - 1)));
                    asks.push_back({at, selection, targets, key->time, now, false});
                    asks.push_back({at, selection, utf8, key->time, now, true});
                    if (keystrokes == 1 && again >= 0)
                        asks.push_back({now + std::chrono::milliseconds(again), selection, utf8, key->time, now, false});
                    break;
                }
                asks.push_back({now, selection, targets, key->time, now, false});
                if (never) break;
                for (std::size_t i = 0; i < delays.size(); ++i)
                    asks.push_back({now + std::chrono::milliseconds(delays[i]), selection, utf8, key->time, now, i + 1 == delays.size()});
                break;
            }
            case XCB_SELECTION_NOTIFY: {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                std::string text;
                if (notify->property != XCB_ATOM_NONE) {
                    xcb_get_property_reply_t* reply = xcb_get_property_reply(
                        c, xcb_get_property(c, 1, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
                    if (reply) text.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
                    std::free(reply);
                }
                awaiting = false;
                if (current.target == targets) {
                    report("LISTED");
                    break;
                }
                const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - current.keystroke);
                report("GOT " + std::to_string(after.count()) + " " + percentEncoded(text));
                if (current.last) {
                    field += text;
                    report("TEXT " + std::to_string(monotonicMicroseconds()) + " " + percentEncoded(field));
                    if (recreate) {
                        // The same id for a new window: the server knows it no longer from the old one.
                        recreate = false;
                        ready = false;
                        field.clear();
                        xcb_destroy_window(c, window);
                        makeWindow(c, screen, window, host, className);
                    }
                }
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) return 1;

        int timeout = -1;
        if (!awaiting && !asks.empty()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(asks.front().at - Clock::now()).count();
            if (wait <= 0) {
                current = asks.front();
                asks.pop_front();
                xcb_timestamp_t time = current.time;
                if (stamp == "none" || (stamp == "key-then-none" && current.target != targets)) time = XCB_CURRENT_TIME;
                // The server's clock now, as the key event's time and what has passed since tell it.
                // The first request of each paste is the one for the formats.
                if (stamp == "asked" || (stamp == "key-then-asked" && current.target != targets))
                    time += xcb_timestamp_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - current.keystroke).count());
                if (multiple && current.target == utf8) {
                    // The answer lands in the property the pair names.
                    const xcb_atom_t pair[] = {utf8, property};
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, pairs, atomPair, 32, 2, pair);
                    xcb_convert_selection(c, requestor, current.selection, multipleTarget, pairs, time);
                } else {
                    xcb_convert_selection(c, requestor, current.selection, current.target, property, time);
                }
                awaiting = true;
                timeout = 0;
            } else {
                timeout = int(wait);
            }
        }
        xcb_flush(c);
        if (timeout == 0) continue;
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&descriptor, 1, timeout);
    }
}
