// What the temporaries record costs a start: opening and reading it, and sweeping its entries
// (inline), for a record of each kind. Each runs in a child of its own so that its peak memory is
// its own. Then what a check costs in the check program's process, which the sweep hands entry after
// entry, against the same check inline, for leftovers that are there to be removed.
//   bench-temporary-record [folder]      (default: a fresh folder under the temporary folder)
#include "base/AtomicFile.h"
#include "base/LeftoverSweep.h"
#include "base/TemporaryRecord.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Kind {
    const char* name;
    std::function<void(const fs::path& record, const fs::path& folder)> make;
};

void writeLines(const fs::path& record, std::size_t count, const std::function<std::string(std::size_t)>& line)
{
    std::ofstream out(record, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string text = line(i);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.put('\0');
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "record-bench-XXXXXX").string();
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(::mkdtemp(pattern.data()));
    const std::string gone = (folder / "gone").string();
    const Kind kinds[] = {
        {"empty", [](const fs::path&, const fs::path&) {}},
        {"4,096 entries, folders gone", [&](const fs::path& record, const fs::path&) {
             writeLines(record, AtomicFile::TemporaryRecord::kMaxEntries, [&](std::size_t i) {
                 return "1 1 " + std::to_string(i) + " -1 0 1700000000 0 0 " + gone + std::to_string(i) + "/out.m4a.tmp-0123456789abcdef";
             });
         }},
        {"1 M names of an older version", [&](const fs::path& record, const fs::path&) {
             writeLines(record, 1000000, [&](std::size_t i) { return gone + "/some/longer/folder/" + std::to_string(i) + "/out.m4a.tmp-0123456789abcdef"; });
         }},
        {"512 MiB sparse", [](const fs::path& record, const fs::path&) {
             std::ofstream(record).close();
             fs::resize_file(record, fs::path::string_type::size_type(512) << 20);
         }},
    };
    std::printf("%-32s %12s %12s %14s %10s\n", "record", "size (bytes)", "open (ms)", "sweep (ms)", "peak (MB)");
    for (const Kind& kind : kinds) {
        const fs::path record = folder / "pending-temporaries";
        fs::remove(record);
        fs::remove(folder / "pending-temporaries.set-aside");
        kind.make(record, folder);
        std::error_code error;
        const auto size = fs::file_size(record, error);
        int report[2];
        if (::pipe(report) != 0) return 1;
        const pid_t child = ::fork();
        if (child == 0) {
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            AtomicFile::TemporaryRecord opened(record);
            const auto read = Clock::now();
            const std::atomic<bool> stop{false};
            opened.sweep([](const std::string& entry) { return AtomicFile::TemporaryRecord::check(entry); }, stop);
            const auto swept = Clock::now();
            const double times[2] = {std::chrono::duration<double, std::milli>(read - start).count(),
                                     std::chrono::duration<double, std::milli>(swept - read).count()};
            (void)!::write(report[1], times, sizeof times);
            ::_exit(0);
        }
        ::close(report[1]);
        double times[2] = {0, 0};
        (void)!::read(report[0], times, sizeof times);
        ::close(report[0]);
        int status = 0;
        rusage usage {};
        ::wait4(child, &status, 0, &usage);
        std::printf("%-32s %12llu %12.1f %14.1f %10.1f\n", kind.name, static_cast<unsigned long long>(error ? 0 : size), times[0], times[1],
                    static_cast<double>(usage.ru_maxrss) / 1024.0);
    }

    // Leftovers of a killed export each, in a folder that is there: made by this process with the
    // record kept, then swept by the next "start", inline or through the check program.
    constexpr int kLeftovers = 200;
    for (const bool ownProcess : {false, true}) {
        const fs::path record = folder / "pending-temporaries";
        fs::remove(record);
        const fs::path exports = folder / "exports";
        fs::create_directories(exports);
        const pid_t maker = ::fork();
        if (maker == 0) {
            AtomicFile::forceNamedTemporaries(true);
            AtomicFile::TemporaryRecord making(record);
            std::vector<AtomicFile::Pending> left;
            for (int i = 0; i < kLeftovers; ++i) {
                auto pending = AtomicFile::Pending::create(exports / ("out" + std::to_string(i) + ".m4a"), AtomicFile::Access::Private);
                if (!pending || !pending->append("x")) ::_exit(1);
                AtomicFile::record::finished(fs::canonical(exports).string() + '/' + pending->path().filename().string(), pending->descriptor());
                left.push_back(std::move(*pending));
            }
            ::_exit(0);  // as a kill would: nothing is cleaned up
        }
        int status = 0;
        if (::waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;

        AtomicFile::TemporaryRecord start(record);
        const std::atomic<bool> stop{false};
        const LeftoverSweep::Runner runner = LeftoverSweep::runWithin(std::chrono::seconds(10), {LEFTOVER_CHECK_PROGRAM});
        const auto began = std::chrono::steady_clock::now();
        const AtomicFile::TemporaryRecord::Sweep swept =
            ownProcess ? start.sweep(runner.run, stop)
                       : start.sweep([](const std::string& entry) { return AtomicFile::TemporaryRecord::check(entry); }, stop);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        std::printf("%d leftovers checked %s: %zu removed, %.2f ms each\n", kLeftovers, ownProcess ? "by the check program" : "inline",
                    swept.removed, ms / kLeftovers);
        fs::remove_all(exports);
    }
    if (argc <= 1) fs::remove_all(folder);
    return 0;
}
