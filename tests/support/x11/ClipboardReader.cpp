// Reads the clipboard from a process of its own the way clipboard managers and a virtual
// machine's or remote desktop's clipboard sync do: with --after-change MS, MS after each change of
// the clipboard's owner (XFixes tells of each); with --every MS, on a timer. Asks for UTF8_STRING
// from a window of its own, one request at a time. Reports on stdout, one line each:
//   READY              watching
//   READ <text>        an answer, percent-encoded (empty when refused, or when nobody owned it)
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Keeps an answer on one line whatever it holds: "a b" and a newline become "a%20b%0A". The bytes
// are taken as unsigned because isalnum() must not be given a negative value, and so that 0xC3
// prints as %C3.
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

// Creates the atom when the server does not know the name yet, and gives XCB_ATOM_NONE when no
// reply comes.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<std::chrono::milliseconds> afterChange, every;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--after-change") afterChange = std::chrono::milliseconds(std::atoi(argv[i + 1]));
        if (arg == "--every") every = std::chrono::milliseconds(std::atoi(argv[i + 1]));
    }
    // True when both options are given or neither is; exactly one mode must be chosen. A lone
    // option without its value is not read by the loop above, so it ends here too.
    if (!afterChange == !every) {
        std::fprintf(stderr, "usage: %s --after-change MS | --every MS\n", argv[0]);
        return 2;
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t property = atom(c, "PARLANSCRIBE_READ");
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

    std::uint8_t fixesEvent = 0;
    if (afterChange) {
        const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!fixes || !fixes->present) return 1;
        fixesEvent = fixes->first_event;
        // XFixes expects a client to announce its version before its other requests; the reply's
        // content is not needed.
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        xcb_xfixes_select_selection_input(c, window, clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // selected before READY
    std::printf("READY\n");
    std::fflush(stdout);

    std::optional<Clock::time_point> due;
    if (every) due = Clock::now() + *every;
    bool awaiting = false;
    while (true) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // Owners answer through SendEvent, which sets the top bit of the type; left in, it
            // would keep SelectionNotify from matching.
            const std::uint8_t type = event->response_type & 0x7f;
            if (afterChange && type == fixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
                // A newer change replaces a due time still pending: with --after-change 200,
                // changes at 0 and 50 ms give one read, at 250 ms. Losing the owner schedules
                // nothing and leaves a pending read in place.
                if (reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event)->owner != XCB_NONE)
                    due = Clock::now() + *afterChange;
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                std::string text;
                if (notify->property != XCB_ATOM_NONE) {
                    // Deletes the property once read, so that the next answer does not meet the
                    // old one. The length 1 << 20 counts 4-byte units, which makes up to 4 MiB.
                    xcb_get_property_reply_t* reply = xcb_get_property_reply(
                        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
                    if (reply) text.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
                    std::free(reply);
                }
                awaiting = false;
                std::printf("READ %s\n", percentEncoded(text).c_str());
                std::fflush(stdout);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) return 1;

        int timeout = -1;
        if (due && !awaiting) {
            // The cast drops fractions, so 0.4 ms left counts as 0 and the request goes out now, a
            // little early, instead of looping with a zero timeout.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
            if (wait <= 0) {
                xcb_convert_selection(c, window, clipboard, utf8, property, XCB_CURRENT_TIME);
                awaiting = true;
                // Counted from the request, not from the answer: with --every 100 and an answer
                // after 250 ms, the next request goes out as soon as that answer is handled.
                due = every ? std::optional(Clock::now() + *every) : std::nullopt;
                timeout = 0;
            } else {
                timeout = int(wait);
            }
        }
        // A request may sit in xcb's output buffer until it is flushed; sleeping in poll() before
        // that could mean waiting for an answer to a request the server has not received.
        xcb_flush(c);
        if (timeout == 0) continue;
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&descriptor, 1, timeout);
    }
}
