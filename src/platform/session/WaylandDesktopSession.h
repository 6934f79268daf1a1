#pragma once

#include "platform/session/DesktopSession.h"

// A Wayland session without portal back ends yet: the hotkey and the paste report the limitation
// instead of an X11 grab that would only see keys while an X11 window has focus, or keystrokes
// that would reach X11 windows only.
class WaylandDesktopSession final : public DesktopSession {
public:
    Kind kind() const override { return Kind::Wayland; }
    std::unique_ptr<HotkeyListener> createHotkeyListener() const override;
    std::unique_ptr<PasteKeystroke> createPasteKeystroke() const override;
    std::unique_ptr<UserInputWatch> createUserInputWatch(const HotkeyCombination& hotkey) const override;
    std::unique_ptr<SelectionRequestWatch> createSelectionRequestWatch() const override;
    InputAccessProblem inputAccessProblem() const override { return InputAccessProblem::WaylandSession; }
};
