#pragma once

#include <sys/types.h>

#include <string>

// How every child of ours starts, whoever spawns it (the process runner, llama-server's manager):
// it leads a process group of its own, so one signal reaches whatever it starts in turn, and the
// kernel sends it `deathSignal` when the thread that started it ends, so it never outlives the
// program, not even a kill -9 of it.
namespace ChildStart {

// Runs in the child between fork and exec: async-signal-safe calls only. Every signal goes back to
// its default handling, unblocked, and the umask is 077. `parent` is the pid of
// the starting process, read before the fork. False when that process has already gone (the death
// signal would never come): the child should _exit at once.
bool prepareInChild(pid_t parent, int deathSignal);

// Sends `signal` to the group that `leader` started. Only while `leader` has not been reaped: its
// pid, and so the group's id, cannot have been given to anyone else until then.
void signalGroup(pid_t leader, int signal);

// The name a user and a log are told for a child ended by `signal` ("SIGSEGV"), or its number where
// the C library has no name for it.
std::string signalName(int signal);

}  // namespace ChildStart
