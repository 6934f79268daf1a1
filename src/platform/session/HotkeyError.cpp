/*
 * Maps a hotkey error to two fixed strings, a translation id and an English phrase for the log.
 */
#include "platform/session/HotkeyError.h"

#include <QtGlobal>

const char* localisationKey(HotkeyError error)
{
    switch (error) {
    // QT_TRID_NOOP only marks the id for the translation tools and yields it unchanged; the caller
    // still has to look it up.
    case HotkeyError::NoDisplay: return QT_TRID_NOOP("hotkey.error.noDisplay");
    case HotkeyError::WaylandSession: return QT_TRID_NOOP("hotkey.error.waylandSession");
    case HotkeyError::UnmappedKey: return QT_TRID_NOOP("hotkey.error.unmappedKey");
    case HotkeyError::AlreadyGrabbed: return QT_TRID_NOOP("hotkey.error.alreadyGrabbed");
    }
    // Reached only by a value that is no enumerator; the result is then empty, not null.
    return "";
}

const char* logName(HotkeyError error)
{
    switch (error) {
    case HotkeyError::NoDisplay: return "no X display";
    case HotkeyError::WaylandSession: return "Wayland session";
    case HotkeyError::UnmappedKey: return "key has no X11 equivalent";
    case HotkeyError::AlreadyGrabbed: return "combination grabbed by another client";
    }
    return "";
}
