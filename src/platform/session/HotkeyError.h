#pragma once

// Why a global hotkey could not be registered.
enum class HotkeyError {
    NoDisplay,       // no X display reachable
    WaylandSession,  // a Wayland session: an X11 grab would see keys only while an X11 window has focus
    UnmappedKey,     // the stored key code has no key on this desktop; nothing is grabbed
    AlreadyGrabbed,  // another client holds this combination
};

const char* localisationKey(HotkeyError error);
const char* toString(HotkeyError error);  // for log lines
