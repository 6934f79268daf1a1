#include "platform/x11/X11SelectionRequestWatch.h"

#include "platform/x11/XcbPointers.h"
#include "platform/x11/XcbQueries.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

Q_LOGGING_CATEGORY(lcX11SelectionRequestWatch, "com.parlanscribe.X11SelectionRequestWatch")

namespace {

// The encodings of plain text that toolkits ask an owner for. A request for the list of formats
// (TARGETS), the owner's time (TIMESTAMP), the concealment marker, or several of those at once
// (MULTIPLE) asks nothing of the text.
enum TextTarget { Utf8String, String, Text, CompoundText, TextPlain, TextPlainUtf8, TextPlainUtf8Upper, kTextTargets };
constexpr std::array<std::string_view, kTextTargets> kTextTargetNames = {
    "UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain", "text/plain;charset=utf-8", "text/plain;charset=UTF-8",
};

xcb_connection_t* toolkitConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether time lies within the span, on the server's clock, which wraps around after 49 days.
bool within(xcb_timestamp_t time, const KeystrokeTime& span)
{
    return std::int32_t(time - span.from) >= 0 && std::int32_t(span.to - time) >= 0;
}

}  // namespace

struct X11SelectionRequestWatch::Atoms {
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t multiple = XCB_ATOM_NONE;
    std::array<xcb_atom_t, kTextTargets> text{};
};

struct X11SelectionRequestWatch::Followed {
    xcb_atom_t selection = XCB_ATOM_NONE;
    std::array<std::uint32_t, 2> clients{};  // the resource-id bases of those that fetch
    std::uint32_t sequence = 0;              // events sent before the server handled this request are earlier
    std::optional<KeystrokeTime> time;       // once the keystroke is out
    std::function<QString()> text;
    std::optional<QString> served;           // asked of `text` at the first request for it
    Requests requests;
    bool logged = false;                     // how its application stamps requests

    bool fetchedBy(std::uint32_t client) const { return std::ranges::find(clients, client) != clients.end(); }
    // Whether a request stamped with time was made before the keystroke, for an earlier paste.
    bool predates(xcb_timestamp_t requestTime) const
    {
        return requestTime != XCB_CURRENT_TIME && time && time->to != 0 && std::int32_t(requestTime - time->from) < 0;
    }
};

// The watch holds its record weakly: dropping the handle ends the following.
class X11SelectionRequestWatch::Handle final : public SelectionRequestWatch::Keystroke {
public:
    Handle(std::shared_ptr<Followed> followed, std::uint32_t idMask) : m_followed(std::move(followed)), m_idMask(idMask) {}
    void sent(KeystrokeTime time) override { m_followed->time = time; }
    Requests requests() const override { return m_followed->requests; }
    bool sharesFetcherWith(const FocusedWindow& target) const override
    {
        return std::ranges::any_of(std::array{target.application, target.focused}, [this](std::uint64_t window) {
            return window != 0 && m_followed->fetchedBy(std::uint32_t(window) & ~m_idMask);
        });
    }

private:
    std::shared_ptr<Followed> m_followed;
    std::uint32_t m_idMask;
};

X11SelectionRequestWatch::X11SelectionRequestWatch()
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11SelectionRequestWatch::~X11SelectionRequestWatch()
{
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

std::unique_ptr<SelectionRequestWatch::Keystroke> X11SelectionRequestWatch::follow(ClipboardManager::Selection selection,
                                                                                     const FocusedWindow& target,
                                                                                     std::function<QString()> text)
{
    auto followed = std::make_shared<Followed>();
    followed->text = std::move(text);
    std::erase_if(m_followed, [](const std::weak_ptr<Followed>& f) { return f.expired(); });
    xcb_connection_t* c = toolkitConnection();
    if (!c || xcb_connection_has_error(c)) {
        qCWarning(lcX11SelectionRequestWatch) << "The toolkit has no X connection; requests for the selection go unseen.";
        return std::make_unique<Handle>(followed, 0);
    }
    if (!m_atoms) {
        auto atoms = std::make_unique<Atoms>();
        atoms->clipboard = XcbQueries::atom(c, "CLIPBOARD");
        atoms->targets = XcbQueries::atom(c, "TARGETS");
        atoms->multiple = XcbQueries::atom(c, "MULTIPLE");
        for (std::size_t i = 0; i < kTextTargets; ++i) atoms->text[i] = XcbQueries::atom(c, kTextTargetNames[i]);
        m_atoms = std::move(atoms);
    }
    m_idMask = xcb_get_setup(c)->resource_id_mask;
    followed->selection = selection == ClipboardManager::Selection::Primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : m_atoms->clipboard;
    const std::uint64_t first = target.application != 0 ? target.application : target.focused;
    const std::uint64_t second = target.focused != 0 ? target.focused : first;
    followed->clients = {std::uint32_t(first) & ~m_idMask, std::uint32_t(second) & ~m_idMask};
    const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(c);
    XcbReplyPtr<xcb_get_input_focus_reply_t> answered(xcb_get_input_focus_reply(c, marker, nullptr));
    followed->sequence = marker.sequence;
    m_followed.push_back(followed);
    return std::make_unique<Handle>(followed, m_idMask);
}

bool X11SelectionRequestWatch::isTextTarget(std::uint32_t target) const
{
    return target != XCB_ATOM_NONE && std::ranges::find(m_atoms->text, target) != m_atoms->text.end();
}

bool X11SelectionRequestWatch::asksForText(const xcb_selection_request_event_t& request) const
{
    if (isTextTarget(request.target)) return true;
    if (request.target != m_atoms->multiple || request.property == XCB_ATOM_NONE) return false;
    // MULTIPLE names its targets in pairs (target, property) on the requestor's window.
    xcb_connection_t* c = toolkitConnection();
    if (!c) return false;
    const auto pairs = replyOrNull(xcb_get_property_reply, c,
                                   xcb_get_property(c, 0, request.requestor, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256));
    if (!pairs || pairs->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(pairs.get()));
    const int count = xcb_get_property_value_length(pairs.get()) / 4;
    for (int i = 0; i + 1 < count; i += 2)
        if (isTextTarget(atoms[i])) return true;
    return false;
}

bool X11SelectionRequestWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_followed.empty() || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    std::erase_if(m_followed, [](const std::weak_ptr<Followed>& f) { return f.expired(); });

    // The latest keystroke of its application that it does not predate; every other client's
    // request is left out.
    const std::uint32_t client = request->requestor & ~m_idMask;
    std::shared_ptr<Followed> keystroke;
    for (auto it = m_followed.rbegin(); it != m_followed.rend(); ++it) {
        const std::shared_ptr<Followed> followed = it->lock();
        if (!followed || followed->selection != request->selection) continue;
        if (std::int32_t(event->full_sequence - followed->sequence) < 0) continue;  // asked before follow()
        if (!followed->fetchedBy(client)) ++followed->requests.fromOthers;
        else if (!keystroke && !followed->predates(request->time)) keystroke = followed;
    }
    if (!keystroke) return false;  // none of the keystrokes followed: the toolkit answers
    const bool forText = asksForText(*request);
    if (forText && !keystroke->logged) {
        // What each application stamps its requests with shows in the log.
        const char* stamp = request->time == XCB_CURRENT_TIME                               ? "no time"
                            : keystroke->time && within(request->time, *keystroke->time) ? "its keystroke's time"
                                                                                          : "a time of its own";
        qCInfo(lcX11SelectionRequestWatch) << "The focused application asked for the text of a paste, stamped with" << stamp;
        keystroke->logged = true;
    }
    if (forText) ++keystroke->requests.forText;
    keystroke->requests.last = Clock::now();
    return answer(*request, *keystroke);
}

bool X11SelectionRequestWatch::answer(const xcb_selection_request_event_t& request, Followed& keystroke) const
{
    xcb_connection_t* c = toolkitConnection();
    if (!c) return false;
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;  // an obsolete client names none
    xcb_atom_t answered = XCB_ATOM_NONE;
    const auto* textTarget = std::ranges::find(m_atoms->text, request.target);
    if (request.target == m_atoms->targets) {
        std::vector<xcb_atom_t> offered{m_atoms->targets};
        for (std::size_t i = 0; i < kTextTargets; ++i)
            if (i != CompoundText && m_atoms->text[i] != XCB_ATOM_NONE) offered.push_back(m_atoms->text[i]);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            std::uint32_t(offered.size()), offered.data());
        answered = property;
    } else if (textTarget != m_atoms->text.end() && request.target != XCB_ATOM_NONE) {
        if (!keystroke.served) keystroke.served = keystroke.text ? keystroke.text() : QString();
        const auto which = TextTarget(textTarget - m_atoms->text.begin());
        // ICCCM's STRING is Latin-1; TEXT lets the owner choose. COMPOUND_TEXT is refused: the
        // asker falls back to another encoding.
        const QByteArray bytes = which == String ? keystroke.served->toLatin1() : keystroke.served->toUtf8();
        const xcb_atom_t type = which == Text ? m_atoms->text[Utf8String] : request.target;
        if (std::size_t(bytes.size()) + 64 > std::size_t(xcb_get_maximum_request_length(c)) * 4) {
            // Longer than one request can carry: the toolkit sends it in increments.
            qCWarning(lcX11SelectionRequestWatch) << "A text of" << bytes.size() << "bytes is left to the toolkit to send.";
            return false;
        }
        if (which != CompoundText) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8, std::uint32_t(bytes.size()),
                                bytes.constData());
            answered = property;
        }
    } else {
        return false;  // TIMESTAMP, MULTIPLE and the rest: the toolkit's
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered;
    char event[32] = {};  // every event on the wire is 32 bytes long
    std::memcpy(event, &notify, sizeof notify);
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(c);
    return true;
}
