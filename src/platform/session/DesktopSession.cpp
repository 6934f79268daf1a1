/*
 * Chooses the session back end from the environment, and words a hotkey through HotkeyKeyMap for
 * sessions that do not override that.
 */
#include "platform/session/DesktopSession.h"

#include "platform/session/WaylandDesktopSession.h"
#include "platform/session/X11DesktopSession.h"
#include "platform/x11/HotkeyKeyMap.h"

#include <QtGlobal>

QString DesktopSession::combinationText(const HotkeyCombination& combination) const
{
    return HotkeyKeyMap::displayText(combination);
}

std::unique_ptr<DesktopSession> createDesktopSession()
{
    // A variable that is set but empty counts as unset, so WAYLAND_DISPLAY="" gives the X11
    // session.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return std::make_unique<WaylandDesktopSession>();
    return std::make_unique<X11DesktopSession>();
}
