/*
 * Gives each paste error two fixed strings: a translation id, which the caller must still look up,
 * and an English phrase that can go into a log as it is. Both functions are plain switches over
 * the same enumerators and share no state, so a new PasteError needs a case in each.
 */
#include "platform/session/PasteError.h"

#include <QtGlobal>

const char* localisationKey(PasteError error)
{
    // Without a default label, compilers that warn about unhandled enumerators can point out a
    // missing case.
    switch (error) {
    case PasteError::NoDisplay: return QT_TRID_NOOP("paste.error.noDisplay");
    case PasteError::WaylandSession: return QT_TRID_NOOP("paste.error.waylandSession");
    case PasteError::NoSyntheticInput: return QT_TRID_NOOP("paste.error.noSyntheticInput");
    case PasteError::NoPasteKey: return QT_TRID_NOOP("paste.error.noPasteKey");
    case PasteError::NoFocusedWindow: return QT_TRID_NOOP("paste.error.noFocusedWindow");
    case PasteError::OwnWindowFocused: return QT_TRID_NOOP("paste.error.ownWindowFocused");
    case PasteError::NoPrimarySelection: return QT_TRID_NOOP("paste.error.noPrimarySelection");
    case PasteError::NotTaken: return QT_TRID_NOOP("paste.error.notTaken");
    case PasteError::ReplacedBeforeTaken: return QT_TRID_NOOP("paste.error.replacedBeforeTaken");
    }
    // For a value outside the enumeration, so callers can rely on a non-null string.
    return "";
}

// String literals live as long as the program, so the caller may keep the pointer and must not
// free it.
const char* logName(PasteError error)
{
    switch (error) {
    case PasteError::NoDisplay: return "no X display";
    case PasteError::WaylandSession: return "Wayland session";
    case PasteError::NoSyntheticInput: return "X server without XTEST";
    case PasteError::NoPasteKey: return "no key produces the paste keystroke";
    case PasteError::NoFocusedWindow: return "no application's window has the keyboard focus";
    case PasteError::OwnWindowFocused: return "a window of this program has the keyboard focus";
    case PasteError::NoPrimarySelection: return "the PRIMARY selection cannot be set";
    case PasteError::NotTaken: return "the focused window did not ask for the text";
    case PasteError::ReplacedBeforeTaken: return "the clipboard changed before the focused window asked for the text";
    }
    return "";
}
