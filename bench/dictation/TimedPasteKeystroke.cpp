/*
 * Each override reads the clock, forwards to the wrapped keystroke, reads the clock again and
 * appends the pair to that operation's own list, handing the inner result back unchanged.
 */
#include "TimedPasteKeystroke.h"

#include "TargetWindowProcess.h"

TimedPasteKeystroke::TimedPasteKeystroke(std::unique_ptr<PasteKeystroke> inner)
    : m_inner(std::move(inner))
{
}

Result<bool, PasteError> TimedPasteKeystroke::modifiersHeld()
{
    Call call{monotonicMicroseconds(), 0};
    auto held = m_inner->modifiersHeld();
    call.end = monotonicMicroseconds();
    m_modifierChecks.push_back(call);
    return held;
}

Result<FocusedWindow, PasteError> TimedPasteKeystroke::focusedWindow()
{
    Call call{monotonicMicroseconds(), 0};
    auto window = m_inner->focusedWindow();
    call.end = monotonicMicroseconds();
    m_focusQueries.push_back(call);
    return window;
}

Result<KeystrokeTime, PasteError> TimedPasteKeystroke::send(PasteKey key)
{
    // Recorded whether the send succeeds or fails, so the list's size counts attempts.
    Call call{monotonicMicroseconds(), 0};
    auto sent = m_inner->send(key);
    call.end = monotonicMicroseconds();
    m_sends.push_back(call);
    return sent;
}

void TimedPasteKeystroke::clear()
{
    // The accessors return references to these lists, so copy any needed times out first.
    m_modifierChecks.clear();
    m_focusQueries.clear();
    m_sends.clear();
}
