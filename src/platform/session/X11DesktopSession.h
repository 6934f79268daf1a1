#pragma once

#include "platform/session/DesktopSession.h"

// An X11 session: a passive grab for the hotkey, XTest for the paste keystroke, XInput 2 raw
// events for the user's input between pastes, the toolkit's own events for who asks for the
// selections a paste borrows.
class X11DesktopSession final : public DesktopSession {
public:
    Kind kind() const override { return Kind::X11; }
    std::unique_ptr<HotkeyListener> createHotkeyListener() const override;
    std::unique_ptr<PasteKeystroke> createPasteKeystroke() const override;
    std::unique_ptr<UserInputWatch> createUserInputWatch(const HotkeyCombination& hotkey) const override;
    std::unique_ptr<SelectionRequestWatch> createSelectionRequestWatch() const override;
    // None when a display answers and offers XTest.
    InputAccessProblem inputAccessProblem() const override;
};
