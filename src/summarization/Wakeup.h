#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

// Lets a coroutine wait until something happens or a time limit passes, whichever comes first:
// wake() (from a connected signal or a cancellation) ends the wait. The coroutine always resumes
// from the event loop, never inside the signal or cancel() that woke it, so the code that
// cancels or emits finishes its own step first. Main thread only.
class Wakeup final {
public:
    Wakeup()
    {
        m_timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early: a retry delay or a time limit is a minimum.
        m_timer.setTimerType(Qt::PreciseTimer);
    }

    void wake() { m_timer.start(0); }

    // Wakes on every emission of `signal` of `sender` from now until this object goes.
    template <typename Sender, typename Signal>
    void wakeOn(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_timer, [this] { wake(); });
    }

    // Wakes when `cancel` is cancelled (at once when it already is).
    void wakeOn(const CancellationToken& cancel)
    {
        m_registration = cancel.onCancel([this] { wake(); });
    }

    // Resumes at the next wake(), or after `limit`. Check what you wait for before calling:
    // a wake() before the wait began is not remembered.
    QCoro::Task<> wait(std::chrono::milliseconds limit = std::chrono::hours(24))
    {
        m_timer.start(limit);
        co_await m_timer;
    }

private:
    QTimer m_timer;
    CancellationToken::Registration m_registration;
};

// Waits `duration` unless `cancel` ends the wait first; false when cancelled. Not QCoro::sleepFor,
// which can be neither cancelled nor woken and, on a coarse timer, may end a retry delay early.
inline QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancellationToken cancel)
{
    if (cancel.isCancelled()) co_return false;
    Wakeup wakeup;
    wakeup.wakeOn(cancel);
    co_await wakeup.wait(duration);
    co_return !cancel.isCancelled();
}
