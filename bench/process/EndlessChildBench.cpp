// An ffmpeg stand-in whose conversion writes progress lines to standard output and error lines to
// standard error without end, through a grandchild as well as itself, and starts one more that
// writes nothing to them (a wrapped tool writing its file), run by the ffmpeg converter for a
// number of seconds and then cancelled. Prints the peak RSS of this process, how many progress
// reports reached the caller, and which of the stand-in's processes are still alive afterwards.
//
//   bench-endless-child [--seconds N]          (default 30)
//   /usr/bin/time -v bench-endless-child       for the kernel's view of the peak

#include "filetranscription/media/FFmpegConverter.h"
#include "base/FileDescriptor.h"
#include "support/ProcessAlive.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 30;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);

    char pattern[] = "/tmp/bench-endless-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    const fs::path pids = folder / "pids";
    {
        // The duration probe answers at once; the conversion floods both streams.
        std::ofstream script(folder / "ffmpeg");
        script << "#!/bin/sh\n"
               << "if [ \"$1\" = -hide_banner ]; then echo '  Duration: 01:00:00.00' >&2; exit 0; fi\n"
               << "echo $$ >> '" << pids.string() << "'\n"
               << "yes 'frame=1 fps=0.0 q=-0.0 size=N/A time=00:00:01.00 bitrate=N/A speed=1x' >&2 &\n"
               << "echo $! >> '" << pids.string() << "'\n"
               // A wrapped tool that writes only to its own file, so no broken pipe ends it.
               << "sleep 600 </dev/null >/dev/null 2>&1 &\n"
               << "echo $! >> '" << pids.string() << "'\n"
               << "exec yes out_time_us=1000000\n";
    }
    fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
    const fs::path input = folder / "input.mkv";
    std::ofstream(input) << "x";
    const FileDescriptor opened(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    ::setenv("TMPDIR", folder.c_str(), 1);

    const FFmpegConverter converter({{folder}, ""});
    std::atomic<bool> cancel{false};
    std::atomic<long> reports{0};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        cancel = true;
    });
    const auto started = std::chrono::steady_clock::now();
    auto result = converter.convertToWAV(opened.get(), input, [&](double) { ++reports; }, cancel);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    canceller.join();
    // Whatever the cancel left behind has had its chance to end.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    std::vector<int> launched;
    std::ifstream list(pids);
    for (int pid; list >> pid;) launched.push_back(pid);
    int alive = 0;
    for (const int pid : launched)
        if (isRunning(pid)) ++alive;

    std::printf("%-10s %-10s %-14s %-12s %-16s %s\n", "seconds", "result", "peak RSS MB", "reports", "processes", "still running");
    std::printf("%-10.1f %-10s %-14.1f %-12ld %-16zu %d\n", elapsed, result ? "ok" : "failed", peakKilobytes() / 1024.0, reports.load(),
                launched.size(), alive);
    // Leave nothing running behind the benchmark itself.
    for (const int pid : launched)
        if (isRunning(pid)) ::kill(pid, SIGKILL);
    fs::remove_all(folder);
    return 0;
}
