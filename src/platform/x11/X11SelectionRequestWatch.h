#pragma once

#include "platform/session/SelectionRequestWatch.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

// The X11 back end: a native event filter on the toolkit's own X connection, which is handed each
// SelectionRequest before the toolkit answers it (long texts in increments included). A request
// is the application's when its requestor window belongs to the same X client as the window the
// paste went to: the server gives every client a resource-id base, and every window id a client
// makes carries it (the bits outside the resource-id mask). Chromium, Firefox, GTK 3, Qt and
// xterm ask from a window of the connection that made their top level.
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

    void follow(ClipboardManager::Selection selection, std::uint64_t window) override;
    Requests requests() const override { return m_requests; }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool isTextTarget(std::uint32_t target) const;

    struct Atoms;
    std::unique_ptr<Atoms> m_atoms;  // interned at the first follow()
    bool m_following = false;
    std::uint32_t m_selection = 0;
    std::uint32_t m_idMask = 0;
    std::uint32_t m_client = 0;    // the resource-id base of the application followed
    std::uint32_t m_sequence = 0;  // events sent before the server handled this request are earlier
    Requests m_requests;
};
