#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// Runs jobs one at a time, in order, on a worker thread, as SerialExecutor does, for jobs that may
// block for good (an open or a read on a dead network share never returns, whatever flag is
// raised). The submitter may give up on a job: a queued one is dropped; a running one is left to
// its thread, which is abandoned, and the jobs after it go on on a fresh thread. Destruction drops
// the queue, waits `stopWait` for the running job, then leaves it behind too. So a job must own
// what it uses (shared pointers, copies): an abandoned one may run on after its submitter and this
// executor are gone.
//
// Threads are bounded: at most `maxAbandoned` abandoned jobs are left running at once. At that
// cap no fresh thread starts; the queue waits until an abandoned job returns, and isSaturated()
// tells submitters to refuse work rather than queue it. Abandoned threads are detached and never
// joined, so nothing (destruction, quit) waits on them.
class AbandonableExecutor final {
    struct State;

public:
    // A submitted job's outcome. It settles once: with the job's result (or exception), or with
    // none when given up (by the submitter, or by the executor's destruction).
    template <typename R>
    class Submission {
    public:
        // Finishes when a worker takes the job up (or the outcome settles first): where a
        // deadline for the job's own work starts, rather than at the end of the queue before it.
        QFuture<void> started() const { return m_outcome->started; }
        // Finishes when the outcome settles; await it on the submitter's thread.
        QFuture<void> settled() const { return m_outcome->settled; }
        // The result, moved out once settled; none when given up. Rethrows the job's exception.
        std::optional<R> take() const
        {
            const std::lock_guard lock(m_outcome->mutex);
            if (m_outcome->error) std::rethrow_exception(m_outcome->error);
            return std::move(m_outcome->value);
        }
        // Blocks the calling thread until the outcome settles, at most `bound`; whether it has.
        // For an owner's end, where the last job must reach its end first if it can.
        bool waitSettled(std::chrono::milliseconds bound) const
        {
            const auto deadline = std::chrono::steady_clock::now() + bound;
            while (!m_outcome->settled.isFinished() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return m_outcome->settled.isFinished();
        }
        // Settles with none at once, and drops or abandons the job. Any thread; may come after
        // the executor is gone.
        void giveUp() const
        {
            m_outcome->settle([](auto&) {});
            AbandonableExecutor::forget(m_state, m_id);
        }

    private:
        friend class AbandonableExecutor;
        struct Outcome {
            std::mutex mutex;
            bool isSettled = false;
            std::optional<R> value;
            std::exception_ptr error;
            bool isStarted = false;
            QPromise<void> startPromise;
            QPromise<void> promise;
            QFuture<void> started = startPromise.future();
            QFuture<void> settled = promise.future();

            Outcome()
            {
                startPromise.start();
                promise.start();
            }
            void start()
            {
                const std::lock_guard lock(mutex);
                markStarted();
            }
            template <typename Fill>
            void settle(Fill fill)
            {
                const std::lock_guard lock(mutex);
                if (isSettled) return;
                isSettled = true;
                fill(*this);
                markStarted();
                promise.finish();
            }
            void markStarted()
            {
                if (isStarted) return;
                isStarted = true;
                startPromise.finish();
            }
        };
        std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
        std::weak_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    explicit AbandonableExecutor(std::chrono::milliseconds stopWait, std::size_t maxAbandoned = 4);
    ~AbandonableExecutor();
    AbandonableExecutor(const AbandonableExecutor&) = delete;
    AbandonableExecutor& operator=(const AbandonableExecutor&) = delete;

    template <typename F>
    Submission<std::invoke_result_t<F>> submit(F job)
    {
        using R = std::invoke_result_t<F>;
        Submission<R> submission;
        submission.m_state = m_state;
        auto outcome = submission.m_outcome;
        Entry entry;
        entry.run = [outcome, job = std::move(job)]() mutable {
            outcome->start();
            try {
                R value = job();
                outcome->settle([&value](auto& o) { o.value.emplace(std::move(value)); });
            } catch (...) {
                outcome->settle([error = std::current_exception()](auto& o) { o.error = error; });
            }
        };
        entry.drop = [outcome] { outcome->settle([](auto&) {}); };
        submission.m_id = enqueue(std::move(entry));
        return submission;
    }

    // The submission's result once it has settled within `bound` (counted from this call); none
    // when it was given up at the bound, or before. Awaited on a thread with an event loop.
    template <typename R>
    static QCoro::Task<std::optional<R>> settledWithin(Submission<R> submission, std::chrono::milliseconds bound)
    {
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [submission] { submission.giveUp(); });
        deadline.start(bound);
        const QFuture<void> settled = submission.settled();
        co_await settled;
        co_return submission.take();
    }

    // submit(job), then its outcome once settled, on the awaiting thread: none when given up (by
    // this executor's end). Nothing of the executor is used after the wait.
    template <typename F>
    QCoro::Task<std::optional<std::invoke_result_t<F>>> run(F job)
    {
        const Submission<std::invoke_result_t<F>> submission = submit(std::move(job));
        co_await submission.settled();
        co_return submission.take();
    }

    // Abandoned jobs still running (stuck, or not yet back from their last call).
    std::size_t abandonedCount() const;
    // Whether the cap of abandoned jobs is reached: a job submitted now waits for one of them.
    bool isSaturated() const;

private:
    struct Entry {
        std::uint64_t id = 0;
        std::function<void()> run;
        std::function<void()> drop;
    };

    std::uint64_t enqueue(Entry entry);
    static void forget(const std::weak_ptr<State>& state, std::uint64_t id);
    static void work(std::shared_ptr<State> state, std::uint64_t generation);

    std::shared_ptr<State> m_state;
    std::chrono::milliseconds m_stopWait;
};
