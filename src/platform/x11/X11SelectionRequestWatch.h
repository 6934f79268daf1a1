#pragma once

#include "platform/session/SelectionRequestWatch.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_selection_request_event_t;

// The X11 back end: a native event filter on the toolkit's own X connection, which is handed each
// SelectionRequest before the toolkit answers it. A request is the application's when its
// requestor window belongs to the same X client as one of the windows that fetch the paste: the
// server gives every client a resource-id base, and every window id a client makes carries it
// (the bits outside the resource-id mask). Chromium, Firefox, GTK 3, Qt and xterm ask from a
// window of the connection that made their top level; a window embedded from another client asks
// from its own.
//
// Which keystroke a request answers: the latest one into its application that it does not
// predate. GTK 3 (and VTE), Qt and xterm stamp a request with the time of the key event it answers
// (Qt with that of the last event it handled, one of the keystroke's), which lies within the
// keystroke's KeystrokeTime; one stamped before a keystroke answers an earlier paste. Chromium
// stamps it with no time, Firefox with the server's time when it asks: those go to the latest
// keystroke, which is theirs as long as one keystroke per application is outstanding.
//
// The filter answers the requests it credits to a keystroke, for the list of formats and for the
// text, itself; ICCCM has an owner answer a request as of the time it carries, and the toolkit
// would refuse one stamped before its latest write. Every other request the toolkit answers.
//
// A request the server passed on before follow() may still wait in the toolkit's queue: follow()
// makes one round trip on that connection, and each event carries the number of the last request
// of that connection the server had handled when it sent the event, so an earlier one is told
// by its smaller number. Needs the application to run on Qt's xcb platform; elsewhere it sees
// nothing. Main thread only.
class X11SelectionRequestWatch final : public SelectionRequestWatch, private QAbstractNativeEventFilter {
public:
    X11SelectionRequestWatch();
    ~X11SelectionRequestWatch() override;

    std::unique_ptr<Keystroke> follow(ClipboardManager::Selection selection, const FocusedWindow& target,
                                      std::function<QString()> text) override;

private:
    struct Atoms;
    struct Followed;  // one keystroke, shared with the handle that keeps it
    class Handle;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool asksForText(const xcb_selection_request_event_t& request) const;
    bool answer(const xcb_selection_request_event_t& request, Followed& keystroke) const;
    bool isTextTarget(std::uint32_t target) const;

    std::unique_ptr<Atoms> m_atoms;                   // interned at the first follow()
    std::vector<std::weak_ptr<Followed>> m_followed;  // oldest first
    std::uint32_t m_idMask = 0;
};
