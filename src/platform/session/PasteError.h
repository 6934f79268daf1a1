#pragma once

// Why a paste did not reach the focused window: the keystroke could not be sent, or the window
// did not take the text.
enum class PasteError {
    NoDisplay,           // no X display reachable
    WaylandSession,      // synthetic X11 input would reach X11 windows only
    NoSyntheticInput,    // the X server lacks the XTEST extension
    NoPasteKey,          // no key of the current keyboard map produces the paste keystroke
    NoFocusedWindow,     // no application's window has the keyboard focus: a keystroke would reach nobody
    OwnWindowFocused,    // a window of this program has the keyboard focus (the launcher, a search box)
    NoPrimarySelection,  // the focused terminal pastes the PRIMARY selection, which cannot be set here
    NotTaken,            // the keystroke went out, and the window never asked for the text; it stays on the clipboard
    ReplacedBeforeTaken, // the clipboard changed (a copy, the next paste) before the window asked for the text
};

const char* localisationKey(PasteError error);
// For log lines. Not toString(): QTest would take one it finds for a compared value as its own to free.
const char* logName(PasteError error);
