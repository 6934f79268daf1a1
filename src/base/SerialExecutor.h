#pragma once

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

// One worker thread that runs submitted jobs one at a time, in order: the "actor" queue of an
// engine. Awaiting run() suspends the caller's coroutine and resumes it on the caller's thread
// once the job has finished. Destruction waits for the running job; queued jobs still run.
class SerialExecutor final {
public:
    SerialExecutor() { m_pool.setMaxThreadCount(1); m_pool.setExpiryTimeout(-1); }
    ~SerialExecutor() { m_pool.waitForDone(); }
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    template <typename F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F>>
    {
        // Named: GCC 12 mishandles a lambda temporary inside a co_await expression.
        auto counted = [job = std::move(job)]() mutable {
            const Running running;
            return job();
        };
        co_return co_await QtConcurrent::run(&m_pool, std::move(counted));
    }

    // Runs a job after those already submitted and blocks the calling thread until it is done
    // (for tests and shutdown paths). Not through QFuture: waiting on one runs its job at once on
    // the waiting thread when it is still queued, ahead of the job that is running.
    template <typename F>
    auto runSync(F job) -> std::invoke_result_t<F>
    {
        // Shared: the worker may still be inside the task when the waiting caller returns.
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(job));
        auto result = task->get_future();
        m_pool.start([task] { (*task)(); });
        return result.get();
    }

    // Waits at most `bound` for the jobs submitted so far to end; true once they have.
    bool waitForIdle(std::chrono::milliseconds bound)
    {
        auto task = std::make_shared<std::packaged_task<void()>>([] {});
        std::future<void> done = task->get_future();
        m_pool.start([task] { (*task)(); });
        return done.wait_for(bound) == std::future_status::ready;
    }

    // How many jobs run now on the workers of every executor. One still running when the process
    // ends was given up on by an owner that did not wait for it (waitForIdle ran out).
    static int runningJobs() { return s_running.load(); }

private:
    struct Running {
        Running() { s_running.fetch_add(1); }
        ~Running() { s_running.fetch_sub(1); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };
    static inline std::atomic<int> s_running{0};

    QThreadPool m_pool;
};
