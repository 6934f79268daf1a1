#pragma once

#include "platform/session/HotkeyListener.h"

#include <memory>

// The X11 back end: a passive grab of the combination on the root window, through a connection
// of its own served by a thread of its own, so the main thread takes no part in receiving keys.
// The grab covers every Caps Lock / Num Lock / Scroll Lock state, since X matches modifiers
// exactly and a lit lock would otherwise break the match. The X server delivers grabbed keys to
// this client alone: the focused window never sees them.
class X11HotkeyListener final : public HotkeyListener {
public:
    X11HotkeyListener();
    ~X11HotkeyListener() override;

    // Starting while listening does nothing and succeeds. A failed start leaves nothing grabbed,
    // so a later start tries again (after the other client let the combination go, say).
    Result<void, HotkeyError> start(const HotkeyCombination& combination,
                                    std::function<void()> onPressed) override;
    void stop() override;
    bool isListening() const override;

private:
    struct Session;
    std::unique_ptr<Session> m_session;  // set while listening
};
