#include "base/AbandonableExecutor.h"

#include <algorithm>

struct AbandonableExecutor::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Entry> queue;
    std::uint64_t nextId = 0;
    // The job on the current worker, and how to settle it should the worker be left behind.
    std::optional<std::uint64_t> running;
    std::function<void()> dropRunning;
    // A worker whose generation is no longer this one was abandoned: it ends when its job returns.
    std::uint64_t generation = 0;
    std::thread worker;
    bool closing = false;
    // Abandoned workers whose job has not returned yet, and how many may be.
    std::size_t abandoned = 0;
    std::size_t maxAbandoned = 0;

    // All under the mutex.
    void startWorker(const std::shared_ptr<State>& self) { worker = std::thread(&AbandonableExecutor::work, self, generation); }
    // A worker for the queue, unless one runs, there is nothing to do, or the cap holds it back.
    void startWorkerIfNeeded(const std::shared_ptr<State>& self)
    {
        if (!worker.joinable() && !queue.empty() && !closing && abandoned < maxAbandoned) startWorker(self);
    }
    void abandonWorker(const std::shared_ptr<State>& self)
    {
        ++generation;
        ++abandoned;
        running.reset();
        dropRunning = nullptr;
        worker.detach();
        startWorkerIfNeeded(self);
        wake.notify_all();
    }
};

AbandonableExecutor::AbandonableExecutor(std::chrono::milliseconds stopWait, std::size_t maxAbandoned)
    : m_state(std::make_shared<State>()), m_stopWait(stopWait)
{
    m_state->maxAbandoned = std::max<std::size_t>(1, maxAbandoned);
}

std::size_t AbandonableExecutor::abandonedCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->abandoned;
}

bool AbandonableExecutor::isSaturated() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->abandoned >= m_state->maxAbandoned;
}

AbandonableExecutor::~AbandonableExecutor()
{
    std::unique_lock lock(m_state->mutex);
    m_state->closing = true;
    std::deque<Entry> queued = std::move(m_state->queue);
    m_state->queue.clear();
    m_state->wake.notify_all();
    lock.unlock();
    for (Entry& entry : queued) entry.drop();
    queued.clear();

    lock.lock();
    if (m_state->wake.wait_for(lock, m_stopWait, [this] { return !m_state->running; })) {
        // Idle: the worker sees `closing` and ends.
        std::thread worker = std::move(m_state->worker);
        lock.unlock();
        if (worker.joinable()) worker.join();
        return;
    }
    const std::function<void()> drop = std::move(m_state->dropRunning);
    m_state->abandonWorker(m_state);
    lock.unlock();
    if (drop) drop();
}

std::uint64_t AbandonableExecutor::enqueue(Entry entry)
{
    const std::lock_guard lock(m_state->mutex);
    entry.id = ++m_state->nextId;
    const std::uint64_t id = entry.id;
    m_state->queue.push_back(std::move(entry));
    m_state->startWorkerIfNeeded(m_state);
    m_state->wake.notify_all();
    return id;
}

void AbandonableExecutor::forget(const std::weak_ptr<State>& weak, std::uint64_t id)
{
    const std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    Entry dropped;
    {
        const std::lock_guard lock(state->mutex);
        if (state->running == id) {
            state->abandonWorker(state);
        } else {
            const auto it = std::find_if(state->queue.begin(), state->queue.end(), [id](const Entry& e) { return e.id == id; });
            if (it == state->queue.end()) return;
            dropped = std::move(*it);
            state->queue.erase(it);
        }
    }
    // The job's captures go outside the lock: their destructors may take locks of their own.
}

void AbandonableExecutor::work(std::shared_ptr<State> state, std::uint64_t generation)
{
    std::unique_lock lock(state->mutex);
    while (true) {
        state->wake.wait(lock, [&] { return state->generation != generation || state->closing || !state->queue.empty(); });
        if (state->generation != generation || state->queue.empty()) return;
        Entry entry = std::move(state->queue.front());
        state->queue.pop_front();
        state->running = entry.id;
        state->dropRunning = entry.drop;
        lock.unlock();
        entry.run();
        entry = {};
        lock.lock();
        if (state->generation != generation) {
            // Back from being abandoned: its place under the cap is free again, for a queue
            // that may have waited on it.
            --state->abandoned;
            state->startWorkerIfNeeded(state);
            return;
        }
        state->running.reset();
        state->dropRunning = nullptr;
        state->wake.notify_all();
    }
}
