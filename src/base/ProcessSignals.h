#pragma once

// Signal dispositions the application takes once, first thing in main(). Qt-free.
namespace ProcessSignals {

// A write past the file size limit (`ulimit -f`) then fails with EFBIG, which every save reports
// and recovers from (the old file stays, the temporary one goes), instead of SIGXFSZ killing the
// process mid-save. Inherited by child processes that don't reset it.
void failWritesPastFileSizeLimit();

}  // namespace ProcessSignals
