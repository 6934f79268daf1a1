#pragma once

#include <functional>
#include <map>
#include <memory>

// Shared by a source and its tokens.
struct CancellationState {
    bool cancelled = false;
    int nextId = 0;
    std::map<int, std::function<void()>> callbacks;
};

// Cooperative cancellation of an asynchronous operation: the owner of a running task keeps a
// CancellationSource and hands its token to the operation, which checks isCancelled() at its
// steps and registers a callback to interrupt what it is waiting for (a timer, a network reply).
// Main thread only: cancel() runs the callbacks on the calling thread, at once.
class CancellationToken {
public:
    // Unregisters its callback when destroyed; keep it alive exactly as long as the wait it ends.
    class Registration {
    public:
        Registration() = default;
        ~Registration() { reset(); }
        Registration(Registration&& other) noexcept : m_state(std::move(other.m_state)), m_id(other.m_id) {}
        Registration& operator=(Registration&& other) noexcept
        {
            if (this != &other) {
                reset();
                m_state = std::move(other.m_state);
                m_id = other.m_id;
            }
            return *this;
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

        void reset()
        {
            if (auto state = m_state.lock()) state->callbacks.erase(m_id);
            m_state.reset();
        }

    private:
        friend class CancellationToken;
        std::weak_ptr<CancellationState> m_state;
        int m_id = 0;
    };

    // A token that is never cancelled.
    CancellationToken() = default;

    bool isCancelled() const { return m_state && m_state->cancelled; }

    // Calls `onCancel` when the token is cancelled, or at once when it already is.
    [[nodiscard]] Registration onCancel(std::function<void()> onCancel) const
    {
        Registration registration;
        if (!m_state) return registration;
        if (m_state->cancelled) {
            onCancel();
            return registration;
        }
        registration.m_state = m_state;
        registration.m_id = ++m_state->nextId;
        m_state->callbacks.emplace(registration.m_id, std::move(onCancel));
        return registration;
    }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<CancellationState> state) : m_state(std::move(state)) {}
    std::shared_ptr<CancellationState> m_state;
};

// The cancelling side. Copies share one state.
class CancellationSource {
public:
    CancellationSource() : m_state(std::make_shared<CancellationState>()) {}

    CancellationToken token() const { return CancellationToken(m_state); }
    bool isCancelled() const { return m_state->cancelled; }

    // Marks the token cancelled and runs every registered callback once. A second call does nothing.
    void cancel()
    {
        if (m_state->cancelled) return;
        m_state->cancelled = true;
        // A callback may destroy registrations (its waiter resumes later, never inside it), so
        // take the list first.
        auto callbacks = std::move(m_state->callbacks);
        m_state->callbacks.clear();
        for (auto& [id, callback] : callbacks) callback();
    }

private:
    std::shared_ptr<CancellationState> m_state;
};
