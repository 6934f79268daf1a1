#include "MediaFixtures.h"
#include "filetranscription/media/FFmpegConverter.h"
#include "filetranscription/media/FileAudioReader.h"
#include "base/L10n.h"
#include "base/FileDescriptor.h"
#include "platform/process/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace MediaFixtures;
namespace fs = std::filesystem;
using Kind = FFmpegError::Kind;

std::atomic<bool> notCancelled{false};

void writeScript(const fs::path& file, const std::string& body)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
}

// Stand-ins for ffmpeg and ffprobe and links to the real tools, each set in its own folder; a
// private TMPDIR shows what a conversion leaves behind.
class FFmpegConverterTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new TempFolder;
        makeAll(s_folder->path());
        fs::create_directory(tmp());
        const fs::path real = at("real");
        fs::create_directory(real);
        for (const char* name : {"ffmpeg", "ffprobe"}) fs::create_symlink(fs::path("/usr/bin") / name, real / name);
        fs::create_directory(at("ffmpeg-only"));
        fs::create_symlink("/usr/bin/ffmpeg", at("ffmpeg-only") / "ffmpeg");
        fs::create_directory(at("empty"));
        ::setenv("TMPDIR", tmp().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        ::unsetenv("TMPDIR");
        delete s_folder;
    }
    static fs::path at(const std::string& name) { return s_folder->path() / name; }
    // The converter reads the file the reader checked, through its descriptor.
    static FileDescriptor opened(const std::string& name) { return FileDescriptor(::open(at(name).c_str(), O_RDONLY | O_CLOEXEC)); }
    static fs::path tmp() { return s_folder->path() / "tmp"; }
    static FFmpegConverter converterIn(std::vector<fs::path> folders) { return FFmpegConverter({std::move(folders), ""}); }
    // Temporary files of ours anywhere under the temporary folder (they live in a scratch folder).
    static std::size_t leftovers()
    {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(tmp()))
            if (entry.is_regular_file() && entry.path().filename().string().starts_with("parlanscribe-")) ++count;
        return count;
    }
    static inline TempFolder* s_folder = nullptr;
};

TEST_F(FFmpegConverterTest, CommandLinesNameTheInputAsALocalFile)
{
    const std::string input = "file:/dev/fd/3";
    EXPECT_EQ(FFmpegConverter::probeArguments(),
              (std::vector<std::string>{"-v", "error", "-protocol_whitelist", "file", "-show_entries", "format=duration", "-of",
                                        "default=noprint_wrappers=1:nokey=1", input}));
    EXPECT_EQ(FFmpegConverter::bannerArguments(),
              (std::vector<std::string>{"-hide_banner", "-nostdin", "-protocol_whitelist", "file", "-i", input}));
    EXPECT_EQ(FFmpegConverter::conversionArguments("/tmp/out.wav"),
              (std::vector<std::string>{"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-protocol_whitelist", "file", "-i", input,
                                        "-vn", "-sn", "-dn", "-map", "0:a:0", "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le",
                                        "-progress", "pipe:1", "-f", "wav", "file:/tmp/out.wav"}));
    const auto bounded = FFmpegConverter::conversionArguments("/tmp/out.wav", 36096);
    EXPECT_EQ(std::vector<std::string>(bounded.end() - 3, bounded.end()), (std::vector<std::string>{"-fs", "36096", "file:/tmp/out.wav"}));
    EXPECT_EQ(FFmpegConverter::maxWAVBytes(16000), 36096u);
    EXPECT_EQ(FFmpegConverter::fileArgument("/a/./b/../c d.wav"), "file:/a/c d.wav");
    EXPECT_EQ(FFmpegConverter::fileArgument("-i.wav"), "file:" + (fs::current_path() / "-i.wav").string());
}

TEST_F(FFmpegConverterTest, ToolsAreFoundInTheInstallFoldersBeforePath)
{
    const fs::path first = at("search/first");
    const fs::path onPath = at("search/path");
    const fs::path relative = at("search/relative");
    writeScript(first / "ffmpeg", "exit 0");
    writeScript(onPath / "ffmpeg", "exit 0");
    writeScript(onPath / "ffprobe", "exit 0");
    writeScript(relative / "ffprobe", "exit 0");
    std::ofstream(first / "ffprobe") << "not executable";

    const FFmpegConverter::ToolSearch search{{at("search/none"), first}, "::" + onPath.string()};
    EXPECT_EQ(search.find("ffmpeg"), first / "ffmpeg");
    EXPECT_EQ(search.find("ffprobe"), onPath / "ffprobe");
    EXPECT_FALSE(search.find("sox"));
    // A relative PATH entry is never searched: it would run whatever the current folder holds.
    const fs::path previous = fs::current_path();
    fs::current_path(relative.parent_path());
    const FFmpegConverter::ToolSearch relativeOnly{{}, "relative:.:"};
    EXPECT_FALSE(relativeOnly.find("ffprobe"));
    fs::current_path(previous);
}

TEST_F(FFmpegConverterTest, TextsAreParsedStrictly)
{
    struct Seconds {
        const char* text;
        std::optional<double> value;
    };
    for (const auto& [text, value] : std::vector<Seconds>{{"3.000000\n", 3.0}, {" 12.5 ", 12.5}, {"inf", {}}, {"nan", {}}, {"N/A", {}},
                                                           {"0", {}}, {"-1", {}}, {"", {}}, {"1e400", {}}, {"3 s", {}}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FFmpegConverter::parseSeconds(QString::fromUtf8(text)), value);
    }
    EXPECT_EQ(FFmpegConverter::parseDuration(u"  Duration: 01:02:03.50, start: 0"), 3723.5);
    EXPECT_EQ(FFmpegConverter::parseDuration(u"Duration: 00:00:00.00"), std::nullopt);
    EXPECT_EQ(FFmpegConverter::parseDuration(u"Duration: N/A, bitrate: N/A"), std::nullopt);
    // No media file lasts eleven years.
    EXPECT_EQ(FFmpegConverter::parseDuration(u"Duration: 99999:00:00.00"), std::nullopt);
    EXPECT_EQ(FFmpegConverter::parseDuration(u"Duration: 168:00:00.00"), FFmpegConverter::kMaxDurationSeconds);

    EXPECT_EQ(FFmpegConverter::lastErrorLine(u"first\r\n  second\t\n \n\t\n"), QStringLiteral("second"));
    EXPECT_EQ(FFmpegConverter::lastErrorLine(u"\n \n\t"), QStringLiteral("Unknown error"));

    struct Progress {
        const char* line;
        double duration;
        std::optional<double> fraction;
    };
    for (const auto& [line, duration, fraction] : std::vector<Progress>{{"out_time_us=1500000", 3, 0.5},
                                                                        {"out_time_ms=1500000", 3, 0.5},
                                                                        {"x out_time_us= 1500000 ", 3, 0.5},
                                                                        {"out_time_us=N/A", 3, {}},
                                                                        {"out_time_us=9000000", 3, 1.0},
                                                                        {"out_time=00:00:01.5", 3, {}},
                                                                        {"out_time_us=1500000", 0, {}}}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(FFmpegConverter::progressFraction(line, duration), fraction);
    }
}

TEST_F(FFmpegConverterTest, DurationFromProbeOrBanner)
{
    auto probed = converterIn({at("real")}).duration(opened("tone.mkv").get(), at("tone.mkv"), notCancelled);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(*probed, kLength, 0.1);
    auto banner = converterIn({at("ffmpeg-only")}).duration(opened("tone.mkv").get(), at("tone.mkv"), notCancelled);
    ASSERT_TRUE(banner);
    EXPECT_NEAR(*banner, kLength, 0.1);

    // An ffprobe that answers "inf" is not believed: the banner gives a finite length.
    writeScript(at("inf/ffprobe"), "echo inf");
    fs::create_symlink("/usr/bin/ffmpeg", at("inf/ffmpeg"));
    auto finite = converterIn({at("inf")}).duration(opened("tone.mkv").get(), at("tone.mkv"), notCancelled);
    ASSERT_TRUE(finite);
    EXPECT_NEAR(*finite, kLength, 0.1);

    // Nor one that answers with an absurd length.
    writeScript(at("absurd/ffprobe"), "echo 99999999999.5");
    fs::create_symlink("/usr/bin/ffmpeg", at("absurd/ffmpeg"));
    auto sane = converterIn({at("absurd")}).duration(opened("tone.mkv").get(), at("tone.mkv"), notCancelled);
    ASSERT_TRUE(sane);
    EXPECT_NEAR(*sane, kLength, 0.1);

    writeScript(at("probe-only/ffprobe"), "echo inf");
    auto none = converterIn({at("probe-only")}).duration(opened("tone.mkv").get(), at("tone.mkv"), notCancelled);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, Kind::NotInstalled);

    // No duration in the banner: the last error line, with the input shown by its name only.
    writeScript(at("no-duration/ffmpeg"), "echo \"Input #0, from '$6':\" >&2; echo \"  Duration: N/A\" >&2; echo \"$6: Invalid data found\" >&2");
    auto failed = converterIn({at("no-duration")}).duration(opened("tone.mkv").get(), at("tone.mkv"), notCancelled);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::Failed);
    EXPECT_EQ(failed.error().message, QStringLiteral("tone.mkv: Invalid data found"));
}

TEST_F(FFmpegConverterTest, ConversionLeavesOneFileOnlyWhenItSucceeds)
{
    ASSERT_EQ(leftovers(), 0u);
    std::vector<double> fractions;
    auto wav = converterIn({at("real")}).convertToWAV(opened("tone.mkv").get(), at("tone.mkv"), [&](double f) { fractions.push_back(f); }, notCancelled);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->parent_path(), ScratchFolder::ofThisProcess());
    EXPECT_EQ(wav->parent_path().parent_path().parent_path(), tmp());
    EXPECT_TRUE(wav->filename().string().starts_with("parlanscribe-"));
    EXPECT_EQ(wav->filename().string().size(), std::string("parlanscribe-").size() + 36 + 4);
    EXPECT_EQ(leftovers(), 1u);
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
    fs::remove(*wav);

    // Without ffmpeg nothing starts; a failing ffmpeg and a cancelled one leave nothing behind.
    auto missing = converterIn({at("empty")}).convertToWAV(opened("tone.mkv").get(), at("tone.mkv"), {}, notCancelled);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::NotInstalled);

    writeScript(at("failing/ffmpeg"), "printf 'Error opening %s\\n\\n  \\n' \"$9\" >&2; exit 1");
    auto failed = converterIn({at("failing")}).convertToWAV(opened("tone.mkv").get(), at("tone.mkv"), {}, notCancelled);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::Failed);
    EXPECT_EQ(failed.error().message, QStringLiteral("Error opening tone.mkv"));

    writeScript(at("silent/ffmpeg"), "printf '\\n \\n' >&2; exit 1");
    auto silent = converterIn({at("silent")}).convertToWAV(opened("tone.mkv").get(), at("tone.mkv"), {}, notCancelled);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().message, QStringLiteral("Unknown error"));

    // A tool killed from outside (the out-of-memory killer, say) is told by its signal.
    writeScript(at("killed/ffmpeg"), "kill -KILL $$");
    auto killed = converterIn({at("killed")}).convertToWAV(opened("tone.mkv").get(), at("tone.mkv"), {}, notCancelled);
    ASSERT_FALSE(killed);
    EXPECT_EQ(killed.error().kind, Kind::Signalled);
    EXPECT_EQ(killed.error().message, QStringLiteral("SIGKILL"));

    std::atomic<bool> cancel{false};
    auto cancelled = converterIn({at("real")}).convertToWAV(opened("tone.webm").get(), at("tone.webm"), [&](double) { cancel = true; }, cancel);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, Kind::Cancelled);

    // The reader's converter road removes its WAV after reading it.
    FileAudioReader reader{converterIn({at("real")})};
    auto samples = reader.readSamplesNow(at("tone.webm"), {}, notCancelled);
    ASSERT_TRUE(samples);
    EXPECT_EQ(leftovers(), 0u);
}

// A file checked as a regular file and then swapped for a named pipe (here by the tool's start,
// after the check) is converted from the checked file: the tools read the descriptor, never the
// name, where a pipe without a writer would hang them until their deadline. Through the reader
// (an MKV takes the converter's road), and the converter alone on an M4A whose index is at its
// end, which ffmpeg reaches by seeking.
TEST_F(FFmpegConverterTest, FileSwappedAfterTheCheckIsConvertedAsChecked)
{
    struct Case {
        const char* fixture;
        bool throughReader;
    };
    FFmpegConverter::Deadlines deadlines;
    deadlines.probe = std::chrono::seconds(20);
    deadlines.conversionBase = std::chrono::seconds(30);
    deadlines.conversionUnknown = std::chrono::seconds(30);
    for (const auto& [fixture, throughReader] : std::vector<Case>{{"tone.mkv", true}, {"tone.m4a", false}}) {
        SCOPED_TRACE(fixture);
        const fs::path folder = at(std::string("swapped-") + fixture);
        const fs::path file = folder / fixture;
        const fs::path pipe = folder / "pipe";
        fs::create_directories(folder / "tools");
        fs::copy_file(at(fixture), file);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        writeScript(folder / "tools/ffprobe", "mv '" + pipe.string() + "' '" + file.string() + "'; exec /usr/bin/ffprobe \"$@\"");
        fs::create_symlink("/usr/bin/ffmpeg", folder / "tools/ffmpeg");
        const FFmpegConverter converter({{folder / "tools"}, ""}, deadlines);

        std::size_t samples = 0;
        if (throughReader) {
            auto read = FileAudioReader{converter}.readSamplesNow(file, {}, notCancelled);
            ASSERT_TRUE(read) << L10n::logText(read.error()).toStdString();
            samples = read->size();
        } else {
            const FileDescriptor checked(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            auto wav = converter.convertToWAV(checked.get(), file, {}, notCancelled);
            ASSERT_TRUE(wav) << L10n::logText(wav.error()).toStdString();
            samples = (fs::file_size(*wav) - 44) / 2;
            fs::remove(*wav);
        }
        EXPECT_TRUE(fs::is_fifo(file)) << "the name was never swapped";
        EXPECT_NEAR(static_cast<double>(samples) / 16000, kLength, 0.1);
        EXPECT_EQ(leftovers(), 0u);
    }
}

// A file whose container says less than it holds can't fill the temporary folder: ffmpeg stops
// writing at the cap, and the cut file is refused and removed. A file whose known length passes
// the cap is refused before ffmpeg runs at all.
TEST_F(FFmpegConverterTest, OutputStopsAtTheCap)
{
    runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=60", "-c:a", "libvorbis",
                       at("minute.mkv").string()});
    // ffprobe believes the minute lasts half a second; the real ffmpeg converts, and the size its
    // output reached is kept.
    const fs::path size = at("output-size");
    writeScript(at("lying-probe/ffprobe"), "echo 0.5");
    writeScript(at("lying-probe/ffmpeg"), "for a; do last=$a; done\n/usr/bin/ffmpeg \"$@\"; rc=$?\n"
                                          "stat -c %s \"${last#file:}\" > '" + size.string() + "'\nexit $rc");
    const std::size_t oneSecond = 16000;
    auto cut = converterIn({at("lying-probe")}).convertToWAV(opened("minute.mkv").get(), at("minute.mkv"), {}, notCancelled, oneSecond);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, Kind::TooLong);
    EXPECT_EQ(leftovers(), 0u);
    std::uintmax_t written = 0;
    std::ifstream(size) >> written;
    EXPECT_GT(written, 0u);
    // ffmpeg stops after the packet that crosses the limit (the whole minute would be 1.9 MB).
    EXPECT_LE(written, FFmpegConverter::maxWAVBytes(oneSecond) + 16384);

    const fs::path runs = at("runs");
    writeScript(at("counting/ffmpeg"), "echo run >> '" + runs.string() + "'; exec /usr/bin/ffmpeg \"$@\"");
    fs::create_symlink("/usr/bin/ffprobe", at("counting/ffprobe"));
    auto refused = converterIn({at("counting")}).convertToWAV(opened("tone.mkv").get(), at("tone.mkv"), {}, notCancelled, oneSecond);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::TooLong);
    EXPECT_FALSE(fs::exists(runs));
    EXPECT_EQ(leftovers(), 0u);
}

// A hung ffmpeg that ignores SIGTERM doesn't hang a cancelled conversion.
TEST_F(FFmpegConverterTest, HungToolIsEndedOnCancel)
{
    writeScript(at("hung/ffmpeg"), "if [ \"$1\" = -hide_banner ]; then echo '  Duration: 00:00:03.00' >&2; exit 0; fi\n"
                                  "trap '' TERM; echo out_time_us=1000000; exec sleep 60");
    std::atomic<bool> cancel{false};
    const auto started = std::chrono::steady_clock::now();
    auto result = converterIn({at("hung")}).convertToWAV(opened("tone.mkv").get(), at("tone.mkv"), [&](double) { cancel = true; }, cancel);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(leftovers(), 0u);
}

// A tool that never finishes is ended at its deadline; the error says so, and nothing is left.
TEST_F(FFmpegConverterTest, ToolPastItsDeadlineIsEnded)
{
    writeScript(at("stuck/ffmpeg"), "if [ \"$1\" = -hide_banner ]; then echo '  Duration: 00:00:03.00' >&2; exit 0; fi\n"
                                   "trap '' TERM; echo out_time_us=1000000; exec sleep 300");
    FFmpegConverter::Deadlines deadlines;
    deadlines.conversionBase = std::chrono::milliseconds(200);
    const FFmpegConverter converter({{at("stuck")}, ""}, deadlines);
    auto result = converter.convertToWAV(opened("tone.mkv").get(), at("tone.mkv"), {}, notCancelled);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::TimedOut);
    EXPECT_EQ(result.error().message, QStringLiteral("1"));  // minutes: 3.2 s rounds up
    EXPECT_EQ(leftovers(), 0u);

    writeScript(at("stuck-probe/ffmpeg"), "exec sleep 300");
    deadlines.probe = std::chrono::milliseconds(200);
    auto probe = FFmpegConverter({{at("stuck-probe")}, ""}, deadlines).duration(opened("tone.mkv").get(), at("tone.mkv"), notCancelled);
    ASSERT_FALSE(probe);
    EXPECT_EQ(probe.error().kind, Kind::TimedOut);
}

}  // namespace
