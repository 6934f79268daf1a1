/*
 * Creates a new X11 object on each factory call, and separately probes whether a display answers
 * and offers XTest. The probe uses a connection of its own, so it needs none of those objects to
 * exist first.
 */
#include "platform/session/X11DesktopSession.h"

#include "platform/x11/X11HotkeyListener.h"
#include "platform/x11/X11PasteKeystroke.h"
#include "platform/x11/X11SelectionRequestWatch.h"
#include "platform/x11/X11UserInputWatch.h"
#include "platform/x11/XcbPointers.h"

#include <xcb/xtest.h>

std::unique_ptr<HotkeyListener> X11DesktopSession::createHotkeyListener() const
{
    return std::make_unique<X11HotkeyListener>();
}

std::unique_ptr<PasteKeystroke> X11DesktopSession::createPasteKeystroke() const
{
    return std::make_unique<X11PasteKeystroke>();
}

InputAccessProblem X11DesktopSession::inputAccessProblem() const
{
    int screen = 0;
    // xcb_connect always returns a connection object, an errored one when no display answers.
    const XcbConnectionPtr connection(xcb_connect(nullptr, &screen));
    // An errored connection is still non-null, so the null test alone would miss a display that
    // does not answer.
    if (!connection || xcb_connection_has_error(connection.get())) return InputAccessProblem::NoDisplay;
    // The reply belongs to the connection's extension cache: it must not be freed, nor used after
    // the connection closes.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection.get(), &xcb_test_id);
    if (!xtest || !xtest->present) return InputAccessProblem::NoXTest;
    return InputAccessProblem::None;
}

std::unique_ptr<UserInputWatch> X11DesktopSession::createUserInputWatch(const HotkeyCombination& hotkey) const
{
    return std::make_unique<X11UserInputWatch>(hotkey);
}

std::unique_ptr<SelectionRequestWatch> X11DesktopSession::createSelectionRequestWatch() const
{
    return std::make_unique<X11SelectionRequestWatch>();
}
