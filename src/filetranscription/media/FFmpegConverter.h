#pragma once

#include "filetranscription/media/FFmpegError.h"
#include "filetranscription/media/MediaProgress.h"
#include "base/Result.h"

#include <QString>
#include <QStringView>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bridge to the "ffmpeg" and "ffprobe" executables the user may have installed: a media
// file's duration, and its first sound stream converted to a temporary 16 kHz mono 16-bit WAV.
// Tools are looked up on every call, so installing ffmpeg while the application runs counts.
//
// The tools read the input through the descriptor the caller checked, never by its name: a file
// swapped for a named pipe or another file after the check is not what they read. They get it as
// descriptor 3 and open "/dev/fd/3", which on Linux opens that same file again, seekable. A file
// name never changes what a command does: the tools get an argument vector (no shell), the output
// is given as "file:" + its absolute path, so a name starting with '-' is no option and a name
// with a colon is no protocol. Only the "file" protocol is allowed.
//
// Synchronous and stateless: every call blocks its thread (a worker's) and may run beside others.
class FFmpegConverter final {
public:
    // Where tools are looked for: fixed folders first, then the absolute entries of a PATH value.
    struct ToolSearch {
        std::vector<std::filesystem::path> folders;
        std::string pathVariable;

        // The usual install folders and the program's PATH.
        static ToolSearch system();
        std::optional<std::filesystem::path> find(std::string_view name) const;
    };

    // How long each tool may run before it is ended and the call fails with TimedOut.
    struct Deadlines {
        std::chrono::milliseconds probe = std::chrono::minutes(2);
        // A conversion gets `conversionBase` plus the input's length (ffmpeg decodes far faster
        // than real time), or `conversionUnknown` when the length is not known.
        std::chrono::milliseconds conversionBase = std::chrono::minutes(10);
        std::chrono::milliseconds conversionUnknown = std::chrono::hours(4);
    };

    // The address space each tool may take: a hostile header (a sample table of 80 million
    // entries) makes it fail an allocation instead of taking 2 GB; converting real files takes
    // far less.
    static constexpr std::size_t kToolAddressSpace = std::size_t{1} << 30;

    // No media file lasts longer than this: a tool that says otherwise is not believed.
    static constexpr double kMaxDurationSeconds = 7 * 24 * 3600;

    explicit FFmpegConverter(ToolSearch search = ToolSearch::system());
    FFmpegConverter(ToolSearch search, Deadlines deadlines);

    bool isInstalled() const { return m_search.find("ffmpeg").has_value(); }

    // Seconds, finite, above zero and at most kMaxDurationSeconds: ffprobe's answer, else the
    // duration in ffmpeg's banner. `input`: `file` open read-only (a checked regular file); `file`
    // names it in messages only.
    Result<double, FFmpegError> duration(int input, const std::filesystem::path& file, const std::atomic<bool>& cancel) const;
    // A new WAV file in this process's scratch folder, which the caller owns and removes (what a
    // killed run leaves there is removed at the next start). Progress comes
    // from the tool's progress lines when the duration is known, and 1.0 at the end; on failure or
    // cancel the file is removed before returning. A file whose known duration passes `maxSamples`
    // is refused before converting (TooLong); the tool stops writing once the WAV would hold more
    // than that, and the cut file is refused too, so the temporary file never outgrows the cap.
    Result<std::filesystem::path, FFmpegError> convertToWAV(int input, const std::filesystem::path& file, const MediaProgress& progress,
                                                            const std::atomic<bool>& cancel,
                                                            std::size_t maxSamples = static_cast<std::size_t>(-1)) const;

    // The pieces, for tests.
    static std::string inputArgument();                                  // "file:/dev/fd/3"
    static std::string fileArgument(const std::filesystem::path& file);  // "file:/abs/path"
    static std::vector<std::string> probeArguments();
    static std::vector<std::string> bannerArguments();
    // With `maxBytes`, ffmpeg's "-fs" output size limit.
    static std::vector<std::string> conversionArguments(const std::filesystem::path& output,
                                                        std::optional<std::uintmax_t> maxBytes = std::nullopt);
    // The WAV size a conversion may reach for `maxSamples` samples (16-bit, header included).
    static std::uintmax_t maxWAVBytes(std::size_t maxSamples);
    // "Duration: 01:02:03.50" in ffmpeg's banner: seconds above zero and at most
    // kMaxDurationSeconds, or none.
    static std::optional<double> parseDuration(QStringView stderrText);
    // A decimal number of seconds, finite and above zero ("inf", "nan", "N/A" and 0 are not).
    static std::optional<double> parseSeconds(QStringView text);
    // The last non-blank line of a tool's error output, or "Unknown error".
    static QString lastErrorLine(QStringView text);
    // What a failed run's error output says, with the input shown by its file name: no sound
    // stream, or its last error line.
    static FFmpegError failureOf(const std::string& stderrText, const std::filesystem::path& file);
    // The fraction a progress line ("out_time_us=1500000") reports for a file of `duration`
    // seconds, capped at 1; none for other lines or when the duration is unknown.
    static std::optional<double> progressFraction(std::string_view line, double duration);

private:
    ToolSearch m_search;
    Deadlines m_deadlines;
};
