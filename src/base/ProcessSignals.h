#pragma once

#include <functional>

// Signal dispositions the application takes once, first thing in main(). Qt-free.
namespace ProcessSignals {

// A write past the file size limit (`ulimit -f`) then fails with EFBIG, which every save reports
// and recovers from (the old file stays, the temporary one goes), instead of SIGXFSZ killing the
// process mid-save. Inherited by child processes that don't reset it.
void failWritesPastFileSizeLimit();

// SIGTERM, SIGINT and SIGHUP (unless the starter left it ignored, as nohup does) are blocked in
// the calling thread, and so in every thread started after it (Qt's, ggml's, the pools'), and
// taken by a thread of their own, which calls `onSignal` with each one: never inside a signal
// handler, and never on a thread that a file system request holds (the kernel would hand the
// signal to such a thread, whose handler then never runs). Call it once, first in main(), before
// any thread starts. A child started through fork() gets an empty mask back; one started
// otherwise (clone, _Fork) clears it itself (ChildStart::prepareInChild).
void takeTerminationOnItsOwnThread(std::function<void(int signal)> onSignal);

}  // namespace ProcessSignals
