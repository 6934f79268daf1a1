#include "platform/x11/HotkeyKeyMap.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

struct KeyMapCase {
    std::int64_t keyCode;
    std::int64_t modifiers;
    std::optional<std::uint32_t> keysym;
    std::uint16_t x11Modifiers;
    const char* text;
};

constexpr std::uint16_t kShift = 1, kLock = 2, kControl = 4, kAlt = 8, kSuper = 64;

class HotkeyKeyMapTest : public ::testing::TestWithParam<KeyMapCase> {};

TEST_P(HotkeyKeyMapTest, TranslatesStoredCombination)
{
    const KeyMapCase& c = GetParam();
    EXPECT_EQ(HotkeyKeyMap::keysym(c.keyCode), c.keysym);
    EXPECT_EQ(HotkeyKeyMap::x11Modifiers(c.modifiers), c.x11Modifiers);
    EXPECT_EQ(HotkeyKeyMap::displayText({c.keyCode, c.modifiers}).toStdString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, HotkeyKeyMapTest, ::testing::Values(
    // The default: Command+Shift+Space.
    KeyMapCase{49, 768, XK_space, kControl | kShift, "Ctrl+Shift+Space"},
    // Letters and digits follow the key's position, not its alphabetical order.
    KeyMapCase{0x00, 0x100, XK_a, kControl, "Ctrl+A"},
    KeyMapCase{0x09, 0x100, XK_v, kControl, "Ctrl+V"},
    KeyMapCase{0x16, 0x200, XK_6, kShift, "Shift+6"},
    KeyMapCase{0x17, 0, XK_5, 0, "5"},
    // Option is Alt, Control is Super; every modifier at once in menu order.
    KeyMapCase{0x7A, 0x800, XK_F1, kAlt, "Alt+F1"},
    KeyMapCase{0x7E, 0x1000, XK_Up, kSuper, "Super+Up"},
    KeyMapCase{0x24, 0x1B00, XK_Return, kControl | kShift | kAlt | kSuper, "Super+Ctrl+Alt+Shift+Return"},
    KeyMapCase{0x35, 0x800 | 0x200, XK_Escape, kAlt | kShift, "Alt+Shift+Esc"},
    KeyMapCase{0x6F, 0, XK_F12, 0, "F12"},
    KeyMapCase{0x52, 0, XK_KP_0, 0, "Num+0"},
    // Caps Lock (0x400) and stray low bits play no part.
    KeyMapCase{49, 0x100 | 0x400 | 0x1, XK_space, kControl, "Ctrl+Space"},
    // Modifier keys themselves, media keys and codes outside the table have no key.
    KeyMapCase{0x38, 0x100, std::nullopt, kControl, ""},
    KeyMapCase{0x48, 0, std::nullopt, 0, ""},
    KeyMapCase{0x34, 0, std::nullopt, 0, ""},
    KeyMapCase{-1, 768, std::nullopt, kControl | kShift, ""},
    KeyMapCase{1000, 0, std::nullopt, 0, ""}));

TEST(HotkeyKeyMapTest, NoStoredModifierMapsToCapsLock)
{
    for (std::int64_t bit = 0; bit < 63; ++bit)
        EXPECT_EQ(HotkeyKeyMap::x11Modifiers(std::int64_t(1) << bit) & kLock, 0) << "bit " << bit;
}

}  // namespace
