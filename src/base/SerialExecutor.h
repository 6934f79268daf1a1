#pragma once

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroTask>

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
        co_return co_await QtConcurrent::run(&m_pool, std::move(job));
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

private:
    QThreadPool m_pool;
};
