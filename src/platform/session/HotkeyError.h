#pragma once

// Why a global hotkey could not be registered.
enum class HotkeyError {
    NoDisplay,       // no X display reachable
    WaylandSession,  // a Wayland session: an X11 grab would see keys only while an X11 window has focus
    UnmappedKey,     // the stored key code has no key on this desktop; nothing is grabbed
    AlreadyGrabbed,  // another client holds this combination
};

const char* localisationKey(HotkeyError error);
// For log lines. Not toString(): QTest would take one it finds for a compared value as its own to free.
const char* logName(HotkeyError error);
