#pragma once

#include <QtGlobal>

// The global dictation hotkey as stored: a virtual key code and a sum of modifier flags, kept in
// the form the settings file has them (the hotkey listener translates them to X11).
struct HotkeyConfig {
    static constexpr qint64 commandFlag = 256;
    static constexpr qint64 shiftFlag = 512;
    static constexpr qint64 optionFlag = 2048;
    static constexpr qint64 controlFlag = 4096;

    qint64 keyCode = 49;                        // Space
    qint64 modifiers = commandFlag | shiftFlag;  // 768

    friend bool operator==(const HotkeyConfig&, const HotkeyConfig&) = default;
};
