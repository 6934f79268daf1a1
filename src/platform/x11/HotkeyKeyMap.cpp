/*
 * Turns a stored key code and modifier mask into the keysym, modifier bits and readable label used
 * with X11. One constant table joins each key code to its keysym and name, so a key that has a
 * keysym also has a label, and both lookups fail together for a code the table lacks. Modifiers
 * are translated separately, bit by bit, and the label is built from the translated mask, so it
 * names the keys to press here. Nothing is cached or changed, so calls may come in any order.
 */
#include "platform/x11/HotkeyKeyMap.h"

#include <X11/keysym.h>

#include <array>

namespace HotkeyKeyMap {
namespace {

// One row of the table. Letters carry the lower-case keysym, such as XK_a, but a capital name for
// the user; names must stay within Latin-1, because displayText reads them that way.
struct KeyEntry {
    std::int64_t keyCode;
    std::uint32_t keysym;
    const char* name;
};

// Virtual key codes of the original keyboard tables (ANSI positions) and what those keys produce
// on a US layout here.
constexpr std::array kKeys = {
    KeyEntry{0x00, XK_a, "A"}, KeyEntry{0x01, XK_s, "S"}, KeyEntry{0x02, XK_d, "D"},
    KeyEntry{0x03, XK_f, "F"}, KeyEntry{0x04, XK_h, "H"}, KeyEntry{0x05, XK_g, "G"},
    KeyEntry{0x06, XK_z, "Z"}, KeyEntry{0x07, XK_x, "X"}, KeyEntry{0x08, XK_c, "C"},
    KeyEntry{0x09, XK_v, "V"}, KeyEntry{0x0B, XK_b, "B"}, KeyEntry{0x0C, XK_q, "Q"},
    KeyEntry{0x0D, XK_w, "W"}, KeyEntry{0x0E, XK_e, "E"}, KeyEntry{0x0F, XK_r, "R"},
    KeyEntry{0x10, XK_y, "Y"}, KeyEntry{0x11, XK_t, "T"}, KeyEntry{0x12, XK_1, "1"},
    KeyEntry{0x13, XK_2, "2"}, KeyEntry{0x14, XK_3, "3"}, KeyEntry{0x15, XK_4, "4"},
    KeyEntry{0x16, XK_6, "6"}, KeyEntry{0x17, XK_5, "5"}, KeyEntry{0x18, XK_equal, "="},
    KeyEntry{0x19, XK_9, "9"}, KeyEntry{0x1A, XK_7, "7"}, KeyEntry{0x1B, XK_minus, "-"},
    KeyEntry{0x1C, XK_8, "8"}, KeyEntry{0x1D, XK_0, "0"}, KeyEntry{0x1E, XK_bracketright, "]"},
    KeyEntry{0x1F, XK_o, "O"}, KeyEntry{0x20, XK_u, "U"}, KeyEntry{0x21, XK_bracketleft, "["},
    KeyEntry{0x22, XK_i, "I"}, KeyEntry{0x23, XK_p, "P"}, KeyEntry{0x24, XK_Return, "Return"},
    KeyEntry{0x25, XK_l, "L"}, KeyEntry{0x26, XK_j, "J"}, KeyEntry{0x27, XK_apostrophe, "'"},
    KeyEntry{0x28, XK_k, "K"}, KeyEntry{0x29, XK_semicolon, ";"}, KeyEntry{0x2A, XK_backslash, "\\"},
    KeyEntry{0x2B, XK_comma, ","}, KeyEntry{0x2C, XK_slash, "/"}, KeyEntry{0x2D, XK_n, "N"},
    KeyEntry{0x2E, XK_m, "M"}, KeyEntry{0x2F, XK_period, "."}, KeyEntry{0x30, XK_Tab, "Tab"},
    KeyEntry{0x31, XK_space, "Space"}, KeyEntry{0x32, XK_grave, "`"},
    KeyEntry{0x33, XK_BackSpace, "Backspace"}, KeyEntry{0x35, XK_Escape, "Esc"},
    KeyEntry{0x40, XK_F17, "F17"}, KeyEntry{0x41, XK_KP_Decimal, "Num+."},
    KeyEntry{0x43, XK_KP_Multiply, "Num+*"}, KeyEntry{0x45, XK_KP_Add, "Num++"},
    KeyEntry{0x47, XK_Clear, "Clear"}, KeyEntry{0x4B, XK_KP_Divide, "Num+/"},
    KeyEntry{0x4C, XK_KP_Enter, "Num+Enter"}, KeyEntry{0x4E, XK_KP_Subtract, "Num+-"},
    KeyEntry{0x4F, XK_F18, "F18"}, KeyEntry{0x50, XK_F19, "F19"}, KeyEntry{0x51, XK_KP_Equal, "Num+="},
    KeyEntry{0x52, XK_KP_0, "Num+0"}, KeyEntry{0x53, XK_KP_1, "Num+1"}, KeyEntry{0x54, XK_KP_2, "Num+2"},
    KeyEntry{0x55, XK_KP_3, "Num+3"}, KeyEntry{0x56, XK_KP_4, "Num+4"}, KeyEntry{0x57, XK_KP_5, "Num+5"},
    KeyEntry{0x58, XK_KP_6, "Num+6"}, KeyEntry{0x59, XK_KP_7, "Num+7"}, KeyEntry{0x5A, XK_F20, "F20"},
    KeyEntry{0x5B, XK_KP_8, "Num+8"}, KeyEntry{0x5C, XK_KP_9, "Num+9"},
    KeyEntry{0x60, XK_F5, "F5"}, KeyEntry{0x61, XK_F6, "F6"}, KeyEntry{0x62, XK_F7, "F7"},
    KeyEntry{0x63, XK_F3, "F3"}, KeyEntry{0x64, XK_F8, "F8"}, KeyEntry{0x65, XK_F9, "F9"},
    KeyEntry{0x67, XK_F11, "F11"}, KeyEntry{0x69, XK_F13, "F13"}, KeyEntry{0x6A, XK_F16, "F16"},
    KeyEntry{0x6B, XK_F14, "F14"}, KeyEntry{0x6D, XK_F10, "F10"}, KeyEntry{0x6F, XK_F12, "F12"},
    KeyEntry{0x71, XK_F15, "F15"}, KeyEntry{0x72, XK_Insert, "Ins"}, KeyEntry{0x73, XK_Home, "Home"},
    KeyEntry{0x74, XK_Prior, "PgUp"}, KeyEntry{0x75, XK_Delete, "Del"}, KeyEntry{0x76, XK_F4, "F4"},
    KeyEntry{0x77, XK_End, "End"}, KeyEntry{0x78, XK_F2, "F2"}, KeyEntry{0x79, XK_Next, "PgDown"},
    KeyEntry{0x7A, XK_F1, "F1"}, KeyEntry{0x7B, XK_Left, "Left"}, KeyEntry{0x7C, XK_Right, "Right"},
    KeyEntry{0x7D, XK_Down, "Down"}, KeyEntry{0x7E, XK_Up, "Up"},
};

// Bits of the stored mask, not to be mixed with the X bits below: kShift is 0x200 while kX11Shift
// is 0x01.
constexpr std::int64_t kCommand = 0x100;
constexpr std::int64_t kShift = 0x200;
constexpr std::int64_t kOption = 0x800;
constexpr std::int64_t kControl = 0x1000;

// The X core protocol's modifier bits (ShiftMask, ControlMask, Mod1Mask, Mod4Mask).
constexpr std::uint16_t kX11Shift = 1u << 0;
// Bit 1 is left out because X uses it for Caps Lock (LockMask).
constexpr std::uint16_t kX11Control = 1u << 2;
constexpr std::uint16_t kX11Alt = 1u << 3;
constexpr std::uint16_t kX11Super = 1u << 6;

// Scans the table and returns the first match, or null for an unlisted code. Code 0 is a real key
// (A), so only the null pointer means absence. The pointer leads into the constant table and never
// goes stale.
const KeyEntry* find(std::int64_t keyCode)
{
    for (const KeyEntry& entry : kKeys)
        if (entry.keyCode == keyCode) return &entry;
    return nullptr;
}

}  // namespace

std::optional<std::uint32_t> keysym(std::int64_t keyCode)
{
    const KeyEntry* entry = find(keyCode);
    if (!entry) return std::nullopt;
    return entry->keysym;
}

// Tests each known bit on its own, so bits combine freely. A stored 0x300 (Command and Shift)
// gives 0x04 | 0x01 = 0x05, and 0x1800 (Option and Control) gives 0x08 | 0x40 = 0x48.
std::uint16_t x11Modifiers(std::int64_t modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & kCommand) mask |= kX11Control;
    if (modifiers & kShift) mask |= kX11Shift;
    if (modifiers & kOption) mask |= kX11Alt;
    if (modifiers & kControl) mask |= kX11Super;
    return mask;
}

// Key code 0x09 with modifiers 0x900 gives the mask 0x0C and so the text "Ctrl+Alt+V". Without
// modifiers the key's name stands alone.
QString displayText(const HotkeyCombination& combination)
{
    const KeyEntry* entry = find(combination.keyCode);
    if (!entry) return {};
    const std::uint16_t mask = x11Modifiers(combination.modifiers);
    QString text;
    // The prefixes are added in a fixed order, so a combination reads the same wherever it is
    // shown.
    if (mask & kX11Super) text += QStringLiteral("Super+");
    if (mask & kX11Control) text += QStringLiteral("Ctrl+");
    if (mask & kX11Alt) text += QStringLiteral("Alt+");
    if (mask & kX11Shift) text += QStringLiteral("Shift+");
    return text + QLatin1String(entry->name);
}

}  // namespace HotkeyKeyMap
