#include "platform/x11/X11SelectionRequestWatch.h"

#include "platform/x11/XcbPointers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <array>
#include <string_view>

Q_LOGGING_CATEGORY(lcX11SelectionRequestWatch, "com.parlanscribe.X11SelectionRequestWatch")

namespace {

// The encodings of plain text that toolkits ask an owner for. A request for the list of formats
// (TARGETS), the owner's time (TIMESTAMP) or the concealment marker asks nothing of the text.
constexpr std::array<std::string_view, 7> kTextTargets = {
    "UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain", "text/plain;charset=utf-8", "text/plain;charset=UTF-8",
};

xcb_connection_t* toolkitConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name)
{
    auto reply = replyOrNull(xcb_intern_atom_reply, c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

struct X11SelectionRequestWatch::Atoms {
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    std::array<xcb_atom_t, kTextTargets.size()> text{};
};

X11SelectionRequestWatch::X11SelectionRequestWatch()
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11SelectionRequestWatch::~X11SelectionRequestWatch()
{
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void X11SelectionRequestWatch::follow(ClipboardManager::Selection selection, std::uint64_t window)
{
    m_following = false;
    m_requests = {};
    xcb_connection_t* c = toolkitConnection();
    if (!c || xcb_connection_has_error(c)) {
        qCWarning(lcX11SelectionRequestWatch) << "The toolkit has no X connection; requests for the selection go unseen.";
        return;
    }
    if (!m_atoms) {
        auto atoms = std::make_unique<Atoms>();
        atoms->clipboard = internAtom(c, "CLIPBOARD");
        for (std::size_t i = 0; i < kTextTargets.size(); ++i) atoms->text[i] = internAtom(c, kTextTargets[i]);
        m_atoms = std::move(atoms);
    }
    m_selection = selection == ClipboardManager::Selection::Primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : m_atoms->clipboard;
    m_idMask = xcb_get_setup(c)->resource_id_mask;
    m_client = std::uint32_t(window) & ~m_idMask;
    const xcb_get_input_focus_cookie_t marker = xcb_get_input_focus(c);
    XcbReplyPtr<xcb_get_input_focus_reply_t> answered(xcb_get_input_focus_reply(c, marker, nullptr));
    m_sequence = marker.sequence;
    m_following = true;
}

bool X11SelectionRequestWatch::isTextTarget(std::uint32_t target) const
{
    for (const xcb_atom_t atom : m_atoms->text)
        if (atom != XCB_ATOM_NONE && atom == target) return true;
    return false;
}

bool X11SelectionRequestWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_following || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
    if (std::int32_t(event->full_sequence - m_sequence) < 0) return false;  // asked before follow()
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (request->selection != m_selection) return false;
    if ((request->requestor & ~m_idMask) != m_client) {
        ++m_requests.fromOthers;
        return false;
    }
    if (isTextTarget(request->target)) ++m_requests.forText;
    m_requests.last = Clock::now();
    return false;  // the toolkit answers it
}
