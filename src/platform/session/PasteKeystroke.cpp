/*
 * Supplies the paste back end for sessions that cannot paste, and the log names of the paste keys.
 * The reason given to the factory comes back from every call on the object.
 */
#include "platform/session/PasteKeystroke.h"

namespace {

class UnavailablePasteKeystroke final : public PasteKeystroke {
public:
    explicit UnavailablePasteKeystroke(PasteError reason) : m_reason(reason) {}
    // An error, not false: false would tell the caller that the modifiers are up and a paste may
    // follow.
    Result<bool, PasteError> modifiersHeld() override { return unexpected(m_reason); }
    Result<FocusedWindow, PasteError> focusedWindow() override { return unexpected(m_reason); }
    Result<KeystrokeTime, PasteError> send(PasteKey) override { return unexpected(m_reason); }

private:
    PasteError m_reason;
};

}  // namespace

const char* logName(PasteKey key)
{
    switch (key) {
    case PasteKey::ControlV: return "Ctrl+V";
    case PasteKey::ControlShiftV: return "Ctrl+Shift+V";
    case PasteKey::ShiftInsert: return "Shift+Insert";
    }
    // Only a value that names no PasteKey gets here.
    return "";
}

std::unique_ptr<PasteKeystroke> createUnavailablePasteKeystroke(PasteError reason)
{
    return std::make_unique<UnavailablePasteKeystroke>(reason);
}
