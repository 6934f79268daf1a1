#pragma once

#include "base/CancellationToken.h"

#include <QUuid>

#include <map>

// The tasks of one kind (translations, or summaries) running on the files of the queue: at most
// one per file. Starting one for a file cancels and replaces the file's running one; cancelling a
// file's task never touches another file's. A task carries its ticket to its end and checks in
// with it, so an answer that arrives after its task was cancelled or replaced is known stale.
//
// Dropping the tracker cancels nothing: its owner cancels, in the order its teardown needs.
// Main thread only.
class FileTaskTracker final {
public:
    struct Ticket {
        QUuid fileId;
        quint64 generation = 0;
        CancellationToken cancel;  // cancelled when the task is cancelled or replaced
    };

    // Cancels the file's running task, if any, and starts a new one.
    Ticket start(const QUuid& fileId);
    // Whether the ticket's task is still its file's running one.
    bool isCurrent(const Ticket& ticket) const;
    // Ends the ticket's task: true when it was still current (its answer counts), false when it
    // was cancelled or replaced meanwhile (its answer is stale; the newer task runs on).
    bool finish(const Ticket& ticket);
    // Cancels the file's running task; false when none was running.
    bool cancel(const QUuid& fileId);
    void cancelAll();

private:
    struct Task {
        quint64 generation = 0;
        CancellationSource source;
    };

    // Raised by every start, so the ticket of a replaced task never matches again.
    quint64 m_lastGeneration = 0;
    // Each file's running task; an entry goes when its task ends or is cancelled.
    std::map<QUuid, Task> m_running;
};
