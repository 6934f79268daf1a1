/*
 * Holds one running task per file and tells a current answer from a stale one by its generation.
 * start() gives the ticket, and finish() accepts it back only while the map still holds that
 * generation.
 */
#include "filetranscription/FileTaskTracker.h"

FileTaskTracker::Ticket FileTaskTracker::start(const QUuid& fileId)
{
    // Makes an empty entry for a file without a task; cancelling its fresh source stops nothing.
    Task& task = m_running[fileId];
    task.source.cancel();
    // If 5 replaces 4, ticket 4 no longer matches.
    task = Task{++m_lastGeneration, CancellationSource()};
    return Ticket{fileId, task.generation, task.source.token()};
}

bool FileTaskTracker::isCurrent(const Ticket& ticket) const
{
    const auto running = m_running.find(ticket.fileId);
    return running != m_running.end() && running->second.generation == ticket.generation;
}

bool FileTaskTracker::finish(const Ticket& ticket)
{
    if (!isCurrent(ticket)) return false;
    m_running.erase(ticket.fileId);
    return true;
}

bool FileTaskTracker::cancel(const QUuid& fileId)
{
    const auto running = m_running.find(fileId);
    if (running == m_running.end()) return false;
    running->second.source.cancel();
    m_running.erase(running);
    return true;
}

void FileTaskTracker::cancelAll()
{
    // Cancelling runs none of a task's code (its waiter resumes later): the map is not touched meanwhile.
    for (auto& [fileId, task] : m_running) task.source.cancel();
    m_running.clear();
}
