#include "platform/session/HotkeyListener.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHotkeyListener, "com.parlanscribe.HotkeyListener")

namespace {

// Stands in where no back end can listen, so the caller learns why instead of holding a hotkey
// that silently never fires.
class UnavailableHotkeyListener final : public HotkeyListener {
public:
    explicit UnavailableHotkeyListener(HotkeyError reason) : m_reason(reason) {}

    Result<void, HotkeyError> start(const HotkeyCombination&, std::function<void()>) override
    {
        qCWarning(lcHotkeyListener) << "Global hotkey unavailable:" << logName(m_reason);
        return unexpected(m_reason);
    }
    void stop() override {}
    bool isListening() const override { return false; }

private:
    HotkeyError m_reason;
};

}  // namespace

std::unique_ptr<HotkeyListener> createUnavailableHotkeyListener(HotkeyError reason)
{
    return std::make_unique<UnavailableHotkeyListener>(reason);
}
