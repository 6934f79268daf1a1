/*
 * Gives callers the same set of objects as any other session, built from substitutes that report
 * WaylandSession or see nothing.
 */
#include "platform/session/WaylandDesktopSession.h"

std::unique_ptr<HotkeyListener> WaylandDesktopSession::createHotkeyListener() const
{
    return createUnavailableHotkeyListener(HotkeyError::WaylandSession);
}

std::unique_ptr<PasteKeystroke> WaylandDesktopSession::createPasteKeystroke() const
{
    return createUnavailablePasteKeystroke(PasteError::WaylandSession);
}

// The combination stays unused: a blind watch sees no key presses, so it has none to leave out.
std::unique_ptr<UserInputWatch> WaylandDesktopSession::createUserInputWatch(const HotkeyCombination&) const
{
    return createBlindUserInputWatch();
}

std::unique_ptr<SelectionRequestWatch> WaylandDesktopSession::createSelectionRequestWatch() const
{
    return createBlindSelectionRequestWatch();
}
