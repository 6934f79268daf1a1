// Small files whose headers lie about their length, rate or sample table, each read with the
// program's own limits in a child process whose address space is limited to 1.5 GB: every one
// ends refused or read whole, and neither the reader nor an ffmpeg it starts takes more memory
// than its row allows.
#include "MediaFixtures.h"
#include "base/L10n.h"
#include "filetranscription/media/FileAudioReader.h"
#include "support/Sanitizers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace {

using namespace MediaFixtures;
using Kind = FileAudioError::Kind;
namespace fs = std::filesystem;

constexpr rlim_t kAddressSpace = 1'500'000'000;

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }

// Overwrites the big-endian 32-bit field `offset` bytes after the first `tag`.
void patch(std::string& bytes, const std::string& tag, std::size_t offset, std::uint32_t value)
{
    const std::size_t at = bytes.find(tag);
    ASSERT_NE(at, std::string::npos) << tag;
    for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

std::string wavBytes(std::uint32_t rate, std::size_t frames)
{
    auto le = [](std::uint32_t value, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    const auto data = static_cast<std::uint32_t>(frames * 2);
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2)
           + "data" + le(data, 4) + std::string(data, '\x10');
}

void ffmpeg(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"-nostdin", "-loglevel", "error", "-y"});
    runTool("ffmpeg", arguments);
}

// What the child reports through its pipe.
struct Outcome {
    bool read = false;
    Kind refusal = Kind::ReadFailed;
    char message[512] = {};  // the refusal as the user reads it
    std::size_t samples = 0;
    bool hasDuration = false;
    double duration = 0;
    long peakKB = 0;          // the reader's process
    long childrenPeakKB = 0;  // ffmpeg and ffprobe
};

// Reads `file` (samples, then duration) with the default limits in a child under the address
// space limit; none when the child died (an uncaught bad_alloc aborts it).
std::optional<Outcome> readInChild(const fs::path& file)
{
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        const rlimit limit{kAddressSpace, kAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
        const std::atomic<bool> notCancelled{false};
        Outcome outcome;
        {
            const FileAudioReader reader;
            auto samples = reader.readSamplesNow(file, {}, notCancelled);
            outcome.read = samples.has_value();
            if (samples) {
                outcome.samples = samples->size();
            } else {
                outcome.refusal = samples.error().kind;
                const QByteArray text = samples.error().errorDescription().toUtf8().left(sizeof outcome.message - 1);
                std::copy(text.begin(), text.end(), outcome.message);
            }
            auto seconds = reader.durationNow(file, notCancelled);
            outcome.hasDuration = seconds.has_value();
            if (seconds) outcome.duration = *seconds;
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        outcome.peakKB = usage.ru_maxrss;
        ::getrusage(RUSAGE_CHILDREN, &usage);
        outcome.childrenPeakKB = usage.ru_maxrss;
        [[maybe_unused]] const auto written = ::write(channel[1], &outcome, sizeof outcome);
        ::_exit(0);
    }
    ::close(channel[1]);
    Outcome outcome;
    const bool received = ::read(channel[0], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return outcome;
}

struct BoundsCase {
    const char* file;
    std::optional<Kind> refusal;     // none: read whole
    QString detail;                  // of the refusal
    double atLeastSeconds;           // of samples, when read
    std::optional<double> duration;  // none: refused; infinity: unknown
    long peakMB;                     // of the reader's process and of the tools it starts
};

TEST(MediaBoundsTest, LyingHeadersEndRefusedOrReadWholeWithinBounds)
{
    if (kBuiltWithSanitizers) GTEST_SKIP() << "AddressSanitizer's shadow memory fills any address-space limit";
    // The refusals' texts as the user reads them; the child inherits the catalogue.
    static int argc = 1;
    static char name[] = "MediaBoundsTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    L10n::install(QLocale(QLocale::English));
    const TempFolder folder;
    const fs::path& dir = folder.path();
    // 17,000 s of silence (past the cap of 4:39:37) in 4 MB of FLAC whose header gives no total.
    ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=4000:cl=mono", "-t", "17000", "-c:a", "flac", "-sample_fmt", "s16", (dir / "no-total.flac").string()});
    std::string flac = readAll(dir / "no-total.flac");
    flac[21] = static_cast<char>(flac[21] & 0xF0);
    for (int i = 22; i < 26; ++i) flac[i] = 0;
    writeAll(dir / "no-total.flac", flac);
    // A 1 KB WAV sampled at 1.02 GHz.
    writeAll(dir / "gigahertz.wav", wavBytes(1'020'000'000, 500));
    // A 13 KB M4A whose sample table claims 40 million samples of 100 bytes in one chunk.
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=48000:d=3", "-c:a", "aac", "-b:a", "32k", (dir / "table.m4a").string()});
    std::string table = readAll(dir / "table.m4a");
    patch(table, "stsz", 8, 100);
    patch(table, "stsz", 12, 40'000'000);
    patch(table, "stsc", 16, 40'000'000);
    writeAll(dir / "table.m4a", table);
    // Ten minutes of MP3 whose Info header says 200 frames (7 s).
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=8000:d=600", "-c:a", "libmp3lame", "-b:a", "8k", (dir / "understated.mp3").string()});
    std::string mp3 = readAll(dir / "understated.mp3");
    patch(mp3, "Info", 8, 200);
    writeAll(dir / "understated.mp3", mp3);
    // Ten seconds of FLAC whose STREAMINFO counts 16,000 samples (1 s).
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=16000:d=10", "-c:a", "flac", "-sample_fmt", "s16", (dir / "understated.flac").string()});
    std::string understatedFlac = readAll(dir / "understated.flac");
    understatedFlac[21] = static_cast<char>(understatedFlac[21] & 0xF0);
    patch(understatedFlac, "fLaC", 22, 16'000);
    writeAll(dir / "understated.flac", understatedFlac);
    // A minute of MP3 whose Info header claims a million frames (36,000 s, past the cap).
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=32000:d=60", "-c:a", "libmp3lame", "-b:a", "128k", (dir / "overstated.mp3").string()});
    std::string overstated = readAll(dir / "overstated.mp3");
    patch(overstated, "Info", 8, 1'000'000);
    writeAll(dir / "overstated.mp3", overstated);
    // A minute of AAC whose movie and track headers say one second.
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=16000:d=60", "-c:a", "aac", "-b:a", "16k", (dir / "one-second.m4a").string()});
    std::string m4a = readAll(dir / "one-second.m4a");
    for (const char* header : {"mvhd", "mdhd"}) {
        const std::size_t at = m4a.find(header);
        ASSERT_NE(at, std::string::npos);
        const std::uint32_t timescale = std::uint32_t(std::uint8_t(m4a[at + 16])) << 24 | std::uint32_t(std::uint8_t(m4a[at + 17])) << 16
                                        | std::uint32_t(std::uint8_t(m4a[at + 18])) << 8 | std::uint8_t(m4a[at + 19]);
        patch(m4a, header, 20, timescale);
    }
    writeAll(dir / "one-second.m4a", m4a);

    constexpr double unknown = std::numeric_limits<double>::infinity();
    const QString cap = QString::fromStdString(MediaLimits{}.maxDurationText());
    // The FLAC is read up to the cap, 2^28 samples (1 GiB), and refused there; growing to it never
    // holds more than a sixteenth of the cap beside it. The sample table is refused when opened.
    // MP3 and FLAC are read frame by frame to their real end, whatever their headers say: an MP3
    // claim its size cannot hold leaves the length unknown until read.
    for (const BoundsCase& c : {BoundsCase{"no-total.flac", Kind::TooLong, cap, 0, unknown, 1250},
                                BoundsCase{"gigahertz.wav", Kind::UnsupportedSampleRate, QStringLiteral("1020000000"), 0, std::nullopt, 300},
                                BoundsCase{"table.m4a", Kind::OutOfMemory, {}, 0, std::nullopt, 300},
                                BoundsCase{"understated.mp3", std::nullopt, {}, 599, 7, 300},
                                BoundsCase{"understated.flac", std::nullopt, {}, 9.99, 1, 300},
                                BoundsCase{"overstated.mp3", std::nullopt, {}, 59.9, unknown, 300},
                                BoundsCase{"one-second.m4a", std::nullopt, {}, 59, 1, 300}}) {
        SCOPED_TRACE(c.file);
        const auto outcome = readInChild(dir / c.file);
        ASSERT_TRUE(outcome) << "the reader died";
        if (c.refusal) {
            ASSERT_FALSE(outcome->read) << outcome->samples << " samples";
            EXPECT_EQ(int(outcome->refusal), int(*c.refusal));
            FileAudioError expected;
            expected.kind = *c.refusal;
            expected.detail = c.detail;
            EXPECT_EQ(std::string(outcome->message), expected.errorDescription().toStdString());
        } else {
            ASSERT_TRUE(outcome->read) << "refused: " << outcome->message;
            EXPECT_GE(outcome->samples / 16000.0, c.atLeastSeconds);
        }
        EXPECT_EQ(outcome->hasDuration, c.duration.has_value());
        if (outcome->hasDuration && c.duration) {
            if (std::isinf(*c.duration)) EXPECT_TRUE(std::isinf(outcome->duration)) << outcome->duration;
            else EXPECT_GT(outcome->duration, 0);
        }
        EXPECT_LE(outcome->peakKB / 1024, c.peakMB);
        EXPECT_LE(outcome->childrenPeakKB / 1024, c.peakMB);
    }
}

}  // namespace
