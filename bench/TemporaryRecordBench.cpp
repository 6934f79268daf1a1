// What the temporaries record costs a start: opening and reading it, and sweeping its entries
// (inline, as the sweep's thread does), for a record of each kind. Each runs in a child of its own
// so that its peak memory is its own.
//   bench-temporary-record [folder]      (default: a fresh folder under the temporary folder)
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
            opened.sweep([](const std::function<AtomicFile::TemporaryRecord::Leftover()>& check) { return check(); }, stop);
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
    if (argc <= 1) fs::remove_all(folder);
    return 0;
}
