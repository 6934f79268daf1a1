#pragma once

#include "base/Result.h"
#include "platform/session/HotkeyCombination.h"
#include "platform/session/HotkeyError.h"

#include <functional>
#include <memory>

// Listens for one key combination anywhere on the desktop and swallows it, so the focused
// application never sees it. Back ends: X11 (a passive grab on the root window); a Wayland
// session gets one that reports the limitation until a GlobalShortcuts portal back end exists.
class HotkeyListener {
public:
    HotkeyListener() = default;
    virtual ~HotkeyListener() = default;  // stops listening
    HotkeyListener(const HotkeyListener&) = delete;
    HotkeyListener& operator=(const HotkeyListener&) = delete;

    // Starts listening. onPressed runs on the listener's own thread, once per key-down of the
    // combination, key repeats included; it must return quickly. Call from one thread only.
    virtual Result<void, HotkeyError> start(const HotkeyCombination& combination,
                                            std::function<void()> onPressed) = 0;
    // Releases the combination and joins the listener thread; safe when not listening.
    virtual void stop() = 0;
    virtual bool isListening() const = 0;
};

// One whose start() always fails with `reason`: where the session has no back end that can listen.
// DesktopSession hands out the listener of the session at hand.
std::unique_ptr<HotkeyListener> createUnavailableHotkeyListener(HotkeyError reason);
