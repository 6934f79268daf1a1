#pragma once

#include <sys/types.h>

#include <functional>
#include <span>

// Where the process runner's children are forked: from a table of open files that holds only what
// the process had open when start() ran, plus what the child is handed. A child inherits every
// descriptor of the table it is forked from, and each of them is closed by its exec (those marked
// close-on-exec) or by its end, each close a request to the file's file system (a flush): one on a
// share that stopped answering never returns, and the child hangs in its exec. The program keeps
// files open on the data folder for its whole life (the instance lock, the record of temporaries)
// and others while it works (a model it loads, a save), so a child forked beside them hangs
// whenever that share dies, whatever the child was for.
//
// Each fork runs on a thread of its own, with a private copy of that table: the descriptors handed
// over arrive there alone, and a close of one that waits on its file system holds that thread only.
// The thread stays until the child has ended, which it is the parent of: the child dies with it
// (PR_SET_PDEATHSIG), and so only with the whole program. Qt-free.
namespace ChildSpawner {

// Starts the thread that keeps the table. Once, first in main(), before any file a child must not
// inherit is open; returns once the table is taken. Without it (tests, tools) fork() forks on the
// calling thread, from the process's table.
void start();
// Whether start() has run.
bool isStarted();

// Forks a child. `handed` are open descriptors of the caller's; the child runs `inChild` with the
// numbers they have in its table, in the same order, and must end in it (exec or _exit): between
// fork and exec, async-signal-safe calls only. Every signal is blocked in the child when it starts.
// The child's pid, or -1 with errno set. Any thread; one fork at a time.
pid_t fork(std::span<const int> handed, const std::function<void(const int* received)>& inChild);

}  // namespace ChildSpawner
