#pragma once

#include "base/AbandonableExecutor.h"
#include "base/Result.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>

// A folder that did not answer a look within its bound (a network share that stopped answering).
struct FolderNoAnswer {
    QString folder;
    // For the screen: names the folder.
    QString errorDescription() const;
};

// Looks into one folder (the data folder, a model cache) for the GUI thread, which never waits on
// a disk: each look runs on a worker, one at a time, and one that has not answered within the
// bound is given up and left to its thread, so a share that stopped answering costs a click its
// bound and a word on screen, never the window. While a few looks are still left waiting there,
// the next one is refused at once, with no further thread. Main thread.
class FolderLookups final {
public:
    // How long a look may take before its folder counts as not answering: as long as each step of
    // the start on the data folder may take.
    static constexpr std::chrono::seconds kBound{10};

    explicit FolderLookups(QString folder, std::chrono::milliseconds bound = kBound);

    const QString& folder() const { return m_folder; }

    // What `look` gives, run on the worker (it must own what it uses: a look left behind runs on
    // after its caller), or that the folder did not answer in time. Name the task before awaiting
    // it (the GCC 12 coroutine rule, README).
    template <typename F>
    QCoro::Task<Result<std::invoke_result_t<F>, FolderNoAnswer>> run(F look)
    {
        const QString folder = m_folder;
        if (m_executor.isSaturated()) {
            refused(folder);
            co_return unexpected(FolderNoAnswer{folder});
        }
        const std::chrono::milliseconds bound = m_bound;
        auto settling = AbandonableExecutor::settledWithin(m_executor.submit(std::move(look)), bound);
        std::optional<std::invoke_result_t<F>> answer = co_await std::move(settling);
        // Nothing of this object from here on: its owner may be gone.
        if (!answer) {
            notAnswered(folder, bound);
            co_return unexpected(FolderNoAnswer{folder});
        }
        co_return std::move(*answer);
    }

private:
    static void refused(const QString& folder);
    static void notAnswered(const QString& folder, std::chrono::milliseconds bound);

    QString m_folder;
    std::chrono::milliseconds m_bound;
    AbandonableExecutor m_executor{std::chrono::milliseconds(0)};
};
