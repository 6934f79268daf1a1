/*
 * Holds a system-wide hotkey by grabbing its key on the X root window and running a callback at
 * each matching press. Starting translates the combination, opens a private connection, grabs the
 * key once for every lock state and only then hands the connection to a listener thread. That
 * thread alone uses the connection until stopping wakes it through an eventfd and joins it; the
 * stopping thread then releases the grabs. All of this lives in one Session, which is kept only
 * when the start succeeds.
 */
#include "platform/x11/X11HotkeyListener.h"

#include "platform/x11/HotkeyKeyMap.h"
#include "platform/x11/XcbPointers.h"
#include "platform/x11/XcbQueries.h"

#include <QLoggingCategory>
#include <QThread>

#include <X11/keysym.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

Q_LOGGING_CATEGORY(lcX11HotkeyListener, "com.parlanscribe.X11HotkeyListener")

using XcbQueries::keycodesFor;
using XcbQueries::modifierMaskOf;

namespace {

constexpr std::uint8_t kBadAccess = 10;

// Owns the eventfd that wakes the listener thread out of poll. Its counter is not read back, so it
// stays readable once signalled, and a signal sent before the thread reaches poll is not lost.
class EventFd {
public:
    EventFd() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventFd() { if (m_fd >= 0) ::close(m_fd); }
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;
    int fd() const { return m_fd; }
    void signal() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_fd, &one, sizeof one);
    }

private:
    int m_fd;
};

// Every combination of the lock modifiers that may be lit while the user presses the hotkey.
std::vector<std::uint16_t> lockVariants(xcb_connection_t* connection, std::uint16_t wanted)
{
    std::vector<std::uint16_t> locks;
    for (std::uint16_t mask : {std::uint16_t(XCB_MOD_MASK_LOCK), modifierMaskOf(connection, XK_Num_Lock),
                               modifierMaskOf(connection, XK_Scroll_Lock)}) {
        // A lock bit that is itself part of the hotkey must keep its meaning, so it gets no
        // variant.
        if (mask == 0 || (mask & wanted)) continue;
        // Two locks can share one modifier bit; listing it twice would only repeat grabs.
        bool seen = false;
        for (std::uint16_t known : locks) seen = seen || known == mask;
        if (!seen) locks.push_back(mask);
    }
    std::vector<std::uint16_t> variants;
    // The bits of each number choose a set of locks. With Caps Lock at 0x02 and Num Lock at 0x10,
    // the numbers 0 to 3 give 0x00, 0x02, 0x10 and 0x12.
    for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
        std::uint16_t variant = 0;
        for (std::size_t i = 0; i < locks.size(); ++i)
            if (subset & (1u << i)) variant |= locks[i];
        variants.push_back(variant);
    }
    return variants;
}

// Waits until the server has handled the requests sent before: it answers in order, so this reply
// comes only after them. The reply's content is not used.
void roundTrip(xcb_connection_t* connection)
{
    XcbReplyPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

// What one listening period owns. The thread holds a raw pointer to it, so it must stay in place
// until that thread has finished.
struct X11HotkeyListener::Session {
    XcbConnectionPtr connection;
    xcb_window_t root = 0;
    std::vector<xcb_keycode_t> keycodes;
    std::uint16_t modifiers = 0;
    std::uint16_t lockMask = 0;  // union of the lock bits ignored when matching
    std::vector<std::uint16_t> variants;
    std::function<void()> onPressed;
    EventFd wake;
    std::unique_ptr<QThread> thread;

    // Releases each pair of keycode and variant that was requested; X ignores the release of a
    // grab this client does not hold, so this also works after a partly refused start.
    void ungrab()
    {
        for (xcb_keycode_t keycode : keycodes)
            for (std::uint16_t variant : variants)
                xcb_ungrab_key(connection.get(), keycode, root, std::uint16_t(modifiers | variant));
        roundTrip(connection.get());
    }

    // For Ctrl+Shift (0x05) with a lockMask of 0x12, a state of 0x17 leaves 0x05 and matches; with
    // Alt also held, 0x1F leaves 0x0D and does not.
    bool matches(const xcb_key_press_event_t* event) const
    {
        bool ourKey = false;
        for (xcb_keycode_t keycode : keycodes) ourKey = ourKey || keycode == event->detail;
        // Buttons (bits 8-12) and the lit locks play no part.
        return ourKey && (event->state & 0xff & ~lockMask) == modifiers;
    }

    // Body of the listener thread; onPressed is called here, not on the thread that called start.
    void run()
    {
        pollfd fds[2] = {{xcb_get_file_descriptor(connection.get()), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        while (true) {
            // Empties xcb's queue before waiting, since events it has already read from the socket
            // would not make poll return.
            while (XcbReplyPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection.get())}) {
                if ((event->response_type & 0x7f) != XCB_KEY_PRESS) continue;
                // Each key-down counts, auto-repeated ones included: a held combination toggles
                // again at the repeat rate, as it would with any other global shortcut.
                if (matches(reinterpret_cast<const xcb_key_press_event_t*>(event.get())) && onPressed)
                    onPressed();
            }
            if (xcb_connection_has_error(connection.get())) {
                qCWarning(lcX11HotkeyListener) << "Lost the X connection; the hotkey no longer works.";
                return;
            }
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
        }
    }
};

X11HotkeyListener::X11HotkeyListener() = default;

X11HotkeyListener::~X11HotkeyListener()
{
    stop();
}

bool X11HotkeyListener::isListening() const
{
    return m_session != nullptr;
}

Result<void, HotkeyError> X11HotkeyListener::start(const HotkeyCombination& combination,
                                                   std::function<void()> onPressed)
{
    if (m_session) return {};

    const std::optional<std::uint32_t> keysym = HotkeyKeyMap::keysym(combination.keyCode);
    if (!keysym) {
        qCWarning(lcX11HotkeyListener) << "Hotkey key code" << combination.keyCode
                                       << "has no X11 key; nothing grabbed.";
        return unexpected(HotkeyError::UnmappedKey);
    }

    auto session = std::make_unique<Session>();
    int screenNumber = 0;
    session->connection.reset(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(session->connection.get())) {
        qCWarning(lcX11HotkeyListener) << "Cannot connect to the X display; no global hotkey.";
        return unexpected(HotkeyError::NoDisplay);
    }
    xcb_connection_t* connection = session->connection.get();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    session->root = screens.data->root;

    session->keycodes = keycodesFor(connection, *keysym);
    if (session->keycodes.empty()) {
        qCWarning(lcX11HotkeyListener) << "No key of the keyboard map produces keysym" << Qt::hex << *keysym
                                       << "; nothing grabbed.";
        return unexpected(HotkeyError::UnmappedKey);
    }
    session->modifiers = HotkeyKeyMap::x11Modifiers(combination.modifiers);
    session->variants = lockVariants(connection, session->modifiers);
    for (std::uint16_t variant : session->variants) session->lockMask |= variant;

    // Checked requests: a grab another client holds fails with BadAccess, reported per request.
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : session->keycodes)
        for (std::uint16_t variant : session->variants)
            cookies.push_back(xcb_grab_key_checked(connection, 1, session->root,
                                                   std::uint16_t(session->modifiers | variant), keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::optional<std::uint8_t> failure;
    // Each cookie is checked even after a failure, so every grab is settled before the release;
    // the first error is the one reported.
    for (xcb_void_cookie_t cookie : cookies) {
        XcbReplyPtr<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error && !failure) failure = error->error_code;
    }
    if (failure) {
        // Some variants may have been granted; let them all go before giving up.
        session->ungrab();
        const QString reason = *failure == kBadAccess ? QStringLiteral("another application holds it")
                                                      : QStringLiteral("X error %1").arg(*failure);
        qCWarning(lcX11HotkeyListener).noquote()
            << QStringLiteral("Cannot grab %1: %2. Will retry at the next start.")
                   .arg(HotkeyKeyMap::displayText(combination), reason);
        return unexpected(HotkeyError::AlreadyGrabbed);
    }

    session->onPressed = std::move(onPressed);
    // Moving the unique_ptr into m_session below leaves the Session at the same address, so this
    // pointer holds until stop has joined the thread.
    Session* raw = session.get();
    session->thread.reset(QThread::create([raw] { raw->run(); }));
    session->thread->setObjectName(QStringLiteral("com.parlanscribe.hotkey"));
    session->thread->start(QThread::HighPriority);
    m_session = std::move(session);
    qCInfo(lcX11HotkeyListener).noquote() << "Grabbed" << HotkeyKeyMap::displayText(combination);
    return {};
}

void X11HotkeyListener::stop()
{
    if (!m_session) return;
    m_session->wake.signal();
    // After the join no callback is running and the connection is free for this thread to use.
    m_session->thread->wait();
    // Ungrab before disconnecting so the combination reaches the focused window as soon as stop
    // returns, not when the server gets round to noticing the closed connection.
    m_session->ungrab();
    m_session.reset();
}
