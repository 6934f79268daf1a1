#pragma once

#include <cstdint>

// A global hotkey as the settings file stores it: a virtual key code of the original keyboard
// layout tables (49 is Space) and a classic modifier mask (0x100 Command, 0x200 Shift,
// 0x800 Option, 0x1000 Control). HotkeyKeyMap translates it for the desktop at hand.
struct HotkeyCombination {
    std::int64_t keyCode = 49;
    std::int64_t modifiers = 0x100 | 0x200;

    friend bool operator==(const HotkeyCombination&, const HotkeyCombination&) = default;
};
