#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

// A stream of values from a producer on any thread to one consumer, which awaits them in a
// coroutine:
//
//     while (auto buffer = co_await stream->next()) use(*buffer);
//
// The stream keeps at most `capacity` values not yet taken; a push beyond that drops the oldest,
// so a consumer that falls behind loses old values instead of building a backlog. finish() ends
// the stream: the consumer still takes what is queued, then next() gives nullopt.
//
// Thread-safety: push() and finish() from any thread. The consumer awaits on the thread that
// created the stream (it resumes there through that thread's event loop) and keeps the stream
// alive while it awaits.
template <typename T>
class AudioStream final {
public:
    explicit AudioStream(std::size_t capacity) : m_capacity(capacity > 0 ? capacity : 1) {}
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Returns false when an older value had to be dropped to make room. Ignored once finished.
    bool push(T value)
    {
        bool kept = true;
        std::coroutine_handle<> consumer;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished) return true;
            if (m_items.size() >= m_capacity) {
                m_items.pop_front();
                kept = false;
            }
            m_items.push_back(std::move(value));
            consumer = std::exchange(m_consumer, {});
        }
        wake(consumer);
        return kept;
    }

    void finish()
    {
        std::coroutine_handle<> consumer;
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            consumer = std::exchange(m_consumer, {});
        }
        wake(consumer);
    }

    // The next queued value without waiting; nullopt when none is queued right now.
    std::optional<T> tryNext()
    {
        std::lock_guard lock(m_mutex);
        return takeLocked();
    }

    // True once finished and every value has been taken.
    bool atEnd() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished && m_items.empty();
    }

    // Awaitable giving the next value, or nullopt when the stream has ended.
    auto next()
    {
        struct Awaiter {
            AudioStream* stream;
            bool await_ready() const { return stream->readyOrEnded(); }
            bool await_suspend(std::coroutine_handle<> consumer) { return stream->park(consumer); }
            std::optional<T> await_resume() { return stream->tryNext(); }
        };
        return Awaiter{this};
    }

private:
    std::optional<T> takeLocked()
    {
        if (m_items.empty()) return std::nullopt;
        std::optional<T> value(std::move(m_items.front()));
        m_items.pop_front();
        return value;
    }

    bool readyOrEnded() const
    {
        std::lock_guard lock(m_mutex);
        return !m_items.empty() || m_finished;
    }

    // Suspends the consumer unless a value or the end arrived since await_ready.
    bool park(std::coroutine_handle<> consumer)
    {
        std::lock_guard lock(m_mutex);
        if (!m_items.empty() || m_finished) return false;
        m_consumer = consumer;
        return true;
    }

    // The consumer is taken in the same lock that queued the value or the end: taken apart, a
    // producer held between the two could wake a consumer that had meanwhile taken that value and
    // parked again, which would then read the empty stream as its end.
    void wake(std::coroutine_handle<> consumer)
    {
        // Resumed from the consumer thread's event loop, never inside the producer's call.
        if (consumer) QMetaObject::invokeMethod(&m_context, [consumer] { consumer.resume(); }, Qt::QueuedConnection);
    }

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<T> m_items;
    bool m_finished = false;
    std::coroutine_handle<> m_consumer;
    QObject m_context;  // lives in the creating thread: where the consumer resumes
};
