#include "dictation/PasteKeyTable.h"

#include <QLatin1StringView>

namespace {

struct Row {
    const char* name;
    PasteKey key;
};

// Terminals, by WM_CLASS. To add one: run `xprop WM_CLASS` and click its window; enter the second
// (class) string with the keystroke that pastes there: Ctrl+Shift+V where it pastes the clipboard,
// Shift+Insert where it pastes only the PRIMARY selection (the inserter then sets PRIMARY too).
// Names compare ignoring case. A window whose class is not listed is looked up by its instance
// name (the first string) too, which stays "xterm" for `xterm -class Other`.
constexpr Row kTerminals[] = {
    // The PRIMARY selection on Shift+Insert; Ctrl+V and Ctrl+Shift+V both send ^V to the program.
    {"XTerm", PasteKey::ShiftInsert},
    {"UXTerm", PasteKey::ShiftInsert},
    {"KTerm", PasteKey::ShiftInsert},
    {"URxvt", PasteKey::ShiftInsert},
    {"Rxvt", PasteKey::ShiftInsert},
    // The clipboard on Ctrl+Shift+V.
    {"Gnome-terminal", PasteKey::ControlShiftV},
    {"gnome-terminal-server", PasteKey::ControlShiftV},
    {"kgx", PasteKey::ControlShiftV},
    {"org.gnome.Console", PasteKey::ControlShiftV},
    {"org.gnome.Ptyxis", PasteKey::ControlShiftV},
    {"Mate-terminal", PasteKey::ControlShiftV},
    {"Xfce4-terminal", PasteKey::ControlShiftV},
    {"Lxterminal", PasteKey::ControlShiftV},
    {"qterminal", PasteKey::ControlShiftV},
    {"konsole", PasteKey::ControlShiftV},
    {"Terminator", PasteKey::ControlShiftV},
    {"Tilix", PasteKey::ControlShiftV},
    {"Sakura", PasteKey::ControlShiftV},
    {"Guake", PasteKey::ControlShiftV},
    {"Tilda", PasteKey::ControlShiftV},
    {"Roxterm", PasteKey::ControlShiftV},
    {"terminology", PasteKey::ControlShiftV},
    {"Alacritty", PasteKey::ControlShiftV},
    {"kitty", PasteKey::ControlShiftV},
    {"org.wezfurlong.wezterm", PasteKey::ControlShiftV},
    {"st-256color", PasteKey::ControlShiftV},
    {"cool-retro-term", PasteKey::ControlShiftV},
};

const Row* find(const QString& name)
{
    if (name.isEmpty()) return nullptr;
    for (const Row& row : kTerminals)
        if (name.compare(QLatin1StringView(row.name), Qt::CaseInsensitive) == 0) return &row;
    return nullptr;
}

}  // namespace

PasteKey pasteKeyFor(const WindowClass& window)
{
    const Row* row = find(window.className);
    if (!row) row = find(window.instanceName);
    return row ? row->key : PasteKey::ControlV;
}
