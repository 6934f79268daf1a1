#pragma once

#include "platform/session/HotkeyCombination.h"

#include <QString>

#include <cstdint>
#include <optional>

// Translation of a stored HotkeyCombination to X11 terms. Command becomes Control, Shift stays
// Shift, Option becomes Alt (Mod1) and Control becomes Super (Mod4): the key that sits where the
// original layout's Command key sits does the job Command did. Other modifier bits play no part.
namespace HotkeyKeyMap {

// The X keysym of a stored key code; none for key codes without an equivalent here (modifier
// keys themselves, media keys, unknown codes).
std::optional<std::uint32_t> keysym(std::int64_t keyCode);

// The X modifier mask (ShiftMask, ControlMask, Mod1Mask, Mod4Mask bits) of a stored mask.
std::uint16_t x11Modifiers(std::int64_t modifiers);

// "Ctrl+Shift+Space": the combination as the user presses it on this desktop, for menus and
// messages. Empty when the key has no equivalent.
QString displayText(const HotkeyCombination& combination);

}  // namespace HotkeyKeyMap
