#pragma once

#include "platform/session/PasteKeystroke.h"

#include <QtGlobal>

#include <memory>
#include <vector>

// The desktop's paste keystroke, with the moment of every call noted (CLOCK_MONOTONIC, µs), so
// the benchmark can tell the inserter's waits from the keystroke's own path.
class TimedPasteKeystroke final : public PasteKeystroke {
public:
    struct Call {
        qint64 begin = 0;
        qint64 end = 0;
    };

    explicit TimedPasteKeystroke(std::unique_ptr<PasteKeystroke> inner);

    Result<bool, PasteError> modifiersHeld() override;
    Result<FocusedWindow, PasteError> focusedWindow() override;
    Result<KeystrokeTime, PasteError> send(PasteKey key) override;

    // Calls made since the last clear.
    const std::vector<Call>& modifierChecks() const { return m_modifierChecks; }
    const std::vector<Call>& focusQueries() const { return m_focusQueries; }
    const std::vector<Call>& sends() const { return m_sends; }
    void clear();

private:
    std::unique_ptr<PasteKeystroke> m_inner;
    std::vector<Call> m_modifierChecks;
    std::vector<Call> m_focusQueries;
    std::vector<Call> m_sends;
};
