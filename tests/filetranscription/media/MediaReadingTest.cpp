#include "MediaFixtures.h"
#include "StallingFileSystem.h"
#include "filetranscription/media/FileAudioReader.h"
#include "filetranscription/media/MonoResampler.h"
#include "filetranscription/media/StuckFileSystems.h"
#include "base/L10n.h"
#include "base/Log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <sstream>
#include <thread>

namespace {

using namespace MediaFixtures;
using Kind = FileAudioError::Kind;
namespace fs = std::filesystem;

std::atomic<bool> notCancelled{false};

// One for the whole program: the awaitable operations and the catalogues need it.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "MediaReadingTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

class MediaReadingTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new TempFolder;
        fs::create_directory(s_folder->path() / "no-tools");
        makeAll(s_folder->path());
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    static fs::path fixture(const std::string& name) { return s_folder->path() / name; }
    static FileAudioReader& withFFmpeg()
    {
        static FileAudioReader reader;
        return reader;
    }
    static FileAudioReader& withoutFFmpeg()
    {
        static FileAudioReader reader{FFmpegConverter(noTools(s_folder->path() / "no-tools"))};
        return reader;
    }
    static inline TempFolder* s_folder = nullptr;
};

struct FormatCase {
    const char* file;
    bool lossless;
    bool needsFFmpeg;  // mkv and webm are read by the converter only
};

class EveryFormatTest : public MediaReadingTest, public testing::WithParamInterface<FormatCase> {};

// The known tone comes out of every format at the right place, level, pitch and length: a lost
// tail (resampler not drained) or a shifted start shows here.
void expectTone(const std::vector<float>& samples, bool lossless)
{
    const double lengthTolerance = lossless ? 2.0 / 16000 : 0.03;
    const double edgeTolerance = lossless ? 0.002 : 0.02;
    EXPECT_NEAR(samples.size() / 16000.0, kLength, lengthTolerance);
    EXPECT_NEAR(firstLoud(samples), kToneStart, edgeTolerance);
    EXPECT_NEAR(lastLoud(samples), kLength, edgeTolerance);
    EXPECT_NEAR(rms(samples, 1.2, 2.8), kToneAmplitude / std::sqrt(2.0), lossless ? 0.01 : 0.04);
    EXPECT_NEAR(frequency(samples, 1.2, 2.8), kToneFrequency, 5);
    EXPECT_LT(rms(samples, 0.1, 0.9), 0.01);  // the silence stays silent
}

TEST_P(EveryFormatTest, DecodesTheKnownTone)
{
    const FormatCase& format = GetParam();
    std::vector<double> fractions;
    auto samples = withFFmpeg().readSamplesNow(fixture(format.file), [&](double f) { fractions.push_back(f); }, notCancelled);
    ASSERT_TRUE(samples) << samples.error().errorDescription().toStdString();
    expectTone(*samples, format.lossless);
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    for (double f : fractions) EXPECT_TRUE(f >= 0 && f <= 1) << f;

    auto seconds = withFFmpeg().durationNow(fixture(format.file), notCancelled);
    ASSERT_TRUE(seconds) << seconds.error().errorDescription().toStdString();
    EXPECT_NEAR(*seconds, kLength, 0.1);
}

TEST_P(EveryFormatTest, WithoutFFmpegOnlyTheLibraryRoads)
{
    const FormatCase& format = GetParam();
    auto samples = withoutFFmpeg().readSamplesNow(fixture(format.file), {}, notCancelled);
    auto seconds = withoutFFmpeg().durationNow(fixture(format.file), notCancelled);
    if (format.needsFFmpeg) {
        const QString extension = QString::fromStdString(fs::path(format.file).extension().string()).mid(1).toUpper();
        for (const FileAudioError* error : {&samples.error(), &seconds.error()}) {
            EXPECT_EQ(error->kind, Kind::RequiresFFmpeg);
            EXPECT_EQ(error->detail, extension);
        }
        return;
    }
    ASSERT_TRUE(samples) << samples.error().errorDescription().toStdString();
    expectTone(*samples, format.lossless);
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, kLength, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormatTest,
                         testing::Values(FormatCase{"tone.wav", true, false}, FormatCase{"tone.mp3", false, false},
                                         FormatCase{"tone.m4a", false, false}, FormatCase{"tone.flac", true, false},
                                         FormatCase{"tone.ogg", false, false}, FormatCase{"tone.mp4", false, false},
                                         FormatCase{"tone.mov", true, false}, FormatCase{"tone.mkv", false, true},
                                         FormatCase{"tone.webm", false, true}, FormatCase{"tone.ts", false, false}),
                         [](const auto& info) { return fs::path(info.param.file).extension().string().substr(1); });

// 16 kHz mono needs no resampling: every sample comes through unchanged, and progress is reported
// per block of 65,536 frames.
TEST_F(MediaReadingTest, SixteenKilohertzMonoPassesThroughSampleForSample)
{
    const fs::path file = s_folder->path() / "exact.wav";
    runTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", file.string(), "synth", "6.25", "sine", "440", "vol", "0.8"});
    std::vector<double> fractions;
    auto samples = withFFmpeg().readSamplesNow(file, [&](double f) { fractions.push_back(f); }, notCancelled);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 100000u);
    EXPECT_EQ(fractions, (std::vector<double>{0.65536, 1.0}));
    // sox's own float rendering of the same file, sample for sample.
    const fs::path raw = s_folder->path() / "exact.f32";
    runTool("sox", {file.string(), "-t", "f32", raw.string()});
    std::vector<float> expected(100000);
    std::ifstream(raw, std::ios::binary).read(reinterpret_cast<char*>(expected.data()), expected.size() * sizeof(float));
    double worst = 0;
    for (std::size_t i = 0; i < samples->size(); ++i) worst = std::max(worst, double(std::fabs((*samples)[i] - expected[i])));
    EXPECT_LT(worst, 1e-6);
    EXPECT_NEAR(rms(*samples, 0, 6.25), 0.8 / std::sqrt(2.0), 0.01);
}

TEST_F(MediaReadingTest, EmptyAudioFile)
{
    const fs::path file = s_folder->path() / "empty.wav";
    runTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", file.string(), "trim", "0", "0"});
    int calls = 0;
    auto samples = withFFmpeg().readSamplesNow(file, [&](double) { ++calls; }, notCancelled);
    ASSERT_TRUE(samples);
    EXPECT_TRUE(samples->empty());
    EXPECT_EQ(calls, 0);
    // No length is no length: never zero seconds.
    auto seconds = withoutFFmpeg().durationNow(file, notCancelled);
    ASSERT_FALSE(seconds);
    EXPECT_EQ(seconds.error().kind, Kind::ReadFailed);
    EXPECT_EQ(seconds.error().detail, QStringLiteral("Cannot read file duration"));
    EXPECT_FALSE(withFFmpeg().durationNow(file, notCancelled));
}

TEST_F(MediaReadingTest, ResamplerHoldsBackTheTailUntilFinished)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    auto resampler = MonoResampler::create(stereo, AV_SAMPLE_FMT_FLT, 44100);
    ASSERT_TRUE(resampler);
    std::vector<float> input(44100 * 3 * 2, 0.25f);
    const std::uint8_t* data[1] = {reinterpret_cast<const std::uint8_t*>(input.data())};
    std::vector<float> output;
    ASSERT_EQ(resampler->convert(data, 44100 * 3, output), MonoResampler::Status::Converted);
    EXPECT_LT(output.size(), 48000u);
    ASSERT_EQ(resampler->finish(output), MonoResampler::Status::Converted);
    EXPECT_NEAR(double(output.size()), 48000, 1);
    EXPECT_NEAR(output[24000], 0.25, 1e-3);  // equal channels keep their level
}

TEST_F(MediaReadingTest, ChecksComeFirst)
{
    const fs::path folder = s_folder->path();
    auto kindOf = [&](const fs::path& file) {
        auto samples = withFFmpeg().readSamplesNow(file, {}, notCancelled);
        auto seconds = withFFmpeg().durationNow(file, notCancelled);
        EXPECT_FALSE(samples);
        EXPECT_FALSE(seconds);
        if (samples || seconds) return Kind::Cancelled;
        EXPECT_EQ(samples.error().kind, seconds.error().kind);
        return samples.error().kind;
    };
    EXPECT_EQ(kindOf(folder / "missing.aiff"), Kind::FileNotFound);
    copyFile(folder / "base.wav", folder / "tone.aiff");
    EXPECT_EQ(kindOf(folder / "tone.aiff"), Kind::UnsupportedFormat);
    std::ofstream(folder / "short.ts", std::ios::binary) << std::string(300, '\x47');
    EXPECT_EQ(kindOf(folder / "short.ts"), Kind::NotTransportStream);
    copyFile(folder / "tone.mp4", folder / "fake.ts");
    EXPECT_EQ(kindOf(folder / "fake.ts"), Kind::NotTransportStream);

    // An upper-case extension is accepted.
    copyFile(folder / "tone.ts", folder / "UPPER.TS");
    EXPECT_TRUE(withFFmpeg().readSamplesNow(folder / "UPPER.TS", {}, notCancelled));

    // Transport streams of 192-byte packets (a 4-byte prefix) pass the sniff too.
    std::string m2ts(600, '\0');
    m2ts[4] = m2ts[196] = m2ts[388] = '\x47';
    std::ofstream(folder / "prefixed.ts", std::ios::binary) << m2ts;
    EXPECT_TRUE(FileAudioReader::isTransportStream(folder / "prefixed.ts"));
    std::ofstream(folder / "empty.ts", std::ios::binary);
    EXPECT_FALSE(FileAudioReader::isTransportStream(folder / "empty.ts"));
}

// The log calls a file a video only when it is one, whichever road reads it.
TEST_F(MediaReadingTest, OnlyAVideoIsLoggedAsOne)
{
    for (const char* name : {"tone.mp3", "tone.m4a", "tone.mp4"}) {
        SCOPED_TRACE(name);
        const Log::Capture capture;
        ASSERT_TRUE(withFFmpeg().readSamplesNow(fixture(name), {}, notCancelled));
        const bool video = std::string_view(name).ends_with(".mp4");
        EXPECT_EQ(capture.contains(QStringLiteral("Extracting audio from video: ") + QLatin1String(name)), video);
        EXPECT_EQ(capture.contains(QStringLiteral("from video")), video) << capture.lines().join('\n').toStdString();
    }
}

TEST_F(MediaReadingTest, VideoWithoutSoundTrack)
{
    auto alone = withoutFFmpeg().readSamplesNow(fixture("noaudio.mp4"), {}, notCancelled);
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().kind, Kind::Video);
    EXPECT_EQ(alone.error().video.kind, VideoAudioError::Kind::NoAudioTrack);
    auto durationAlone = withoutFFmpeg().durationNow(fixture("noaudio.mp4"), notCancelled);
    ASSERT_FALSE(durationAlone);
    EXPECT_EQ(durationAlone.error().video.kind, VideoAudioError::Kind::NoAudioTrack);

    // With ffmpeg the user reads the same cause (not ffmpeg's advice on its -map option), from the
    // libraries' road and from the converter's alike.
    runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=32x32:r=5:d=1", "-c:v", "mpeg4",
                       fixture("noaudio.mkv").string()});
    for (const char* name : {"noaudio.mp4", "noaudio.mkv"}) {
        SCOPED_TRACE(name);
        auto converted = withFFmpeg().readSamplesNow(fixture(name), {}, notCancelled);
        ASSERT_FALSE(converted);
        EXPECT_EQ(converted.error().kind, Kind::Video);
        EXPECT_EQ(converted.error().video.kind, VideoAudioError::Kind::NoAudioTrack);
        EXPECT_EQ(converted.error().errorDescription(), (VideoAudioError{VideoAudioError::Kind::NoAudioTrack, {}}.errorDescription()));
    }
}

// Files that hold no media at all say so, whichever road tried them and whether or not ffmpeg
// had its say.
TEST_F(MediaReadingTest, NotMediaSaysSo)
{
    const fs::path folder = s_folder->path() / "not-media";
    fs::create_directory(folder);
    for (const char* name : {"text.mp3", "text.wav", "text.mkv", "text.mp4", "text.webm"})
        std::ofstream(folder / name) << "These are the minutes of the meeting, not a recording of it.\n";
    for (const char* name : {"empty.wav", "empty.mp3", "empty.mkv", "empty.m4a"}) std::ofstream(folder / name);
    for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        auto samples = withFFmpeg().readSamplesNow(entry.path(), {}, notCancelled);
        ASSERT_FALSE(samples);
        EXPECT_EQ(samples.error().kind, Kind::NotMediaFile) << samples.error().errorDescription().toStdString();
        auto seconds = withFFmpeg().durationNow(entry.path(), notCancelled);
        ASSERT_FALSE(seconds);
        EXPECT_EQ(seconds.error().kind, Kind::NotMediaFile) << seconds.error().errorDescription().toStdString();
    }
}

// What the FFmpeg libraries say about a file they probe ("Format mp3 detected only with low
// score") reaches the log under a category of its own; nothing of theirs is written to stderr
// bare, where the journal would keep it without one.
TEST_F(MediaReadingTest, LibraryLinesCarryACategory)
{
    const fs::path file = s_folder->path() / "notaudio.mp3";
    std::ofstream(file) << "These are the minutes of the meeting, not a recording of it.\n";
    const fs::path errors = s_folder->path() / "stderr.txt";
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    {
        const int redirected = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(redirected, 0);
        ::dup2(redirected, STDERR_FILENO);
        ::close(redirected);
    }
    const Log::Capture capture;
    const auto samples = withoutFFmpeg().readSamplesNow(file, {}, notCancelled);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ASSERT_FALSE(samples);

    const QStringList library = capture.lines().filter(QRegularExpression(QStringLiteral("^com\\.parlanscribe\\.libav: \\[mp3 @ ")));
    EXPECT_FALSE(library.isEmpty()) << capture.lines().join('\n').toStdString();
    std::ifstream written(errors);
    for (std::string line; std::getline(written, line);)
        EXPECT_TRUE(QString::fromStdString(line).contains(QRegularExpression(QStringLiteral("^(debug|info|warning|error) com\\.parlanscribe\\.\\w+: "))))
            << line;
}

TEST_F(MediaReadingTest, RefusedCodecFallsBackToFFmpeg)
{
    auto alone = withoutFFmpeg().readSamplesNow(fixture("eac3.mp4"), {}, notCancelled);
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().video.kind, VideoAudioError::Kind::UnsupportedCodec);
    EXPECT_EQ(alone.error().video.detail, QStringLiteral("E-AC3 (Dolby Digital Plus)"));

    std::vector<double> fractions;
    auto converted = withFFmpeg().readSamplesNow(fixture("eac3.mp4"), [&](double f) { fractions.push_back(f); }, notCancelled);
    ASSERT_TRUE(converted) << converted.error().errorDescription().toStdString();
    expectTone(*converted, false);
    // The converter's share ends at 0.8, then the WAV read climbs to 1.
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    EXPECT_NE(std::find(fractions.begin(), fractions.end(), 0.8), fractions.end());
}

TEST_F(MediaReadingTest, TruncatedFiles)
{
    const fs::path folder = s_folder->path();
    // A cut WAV keeps what it holds: 60 % of the bytes, the tone still starting at 1 s.
    copyFile(folder / "base.wav", folder / "cut.wav");
    truncateFile(folder / "cut.wav", 0.6);
    auto wav = withFFmpeg().readSamplesNow(folder / "cut.wav", {}, notCancelled);
    ASSERT_TRUE(wav);
    EXPECT_NEAR(wav->size() / 16000.0, 0.6 * kLength, 0.01);
    EXPECT_NEAR(firstLoud(*wav), kToneStart, 0.002);

    // An MP4 whose index sits up front and whose data is cut: the first part is decoded.
    copyFile(folder / "faststart.mp4", folder / "cut-faststart.mp4");
    truncateFile(folder / "cut-faststart.mp4", 0.7);
    auto front = withoutFFmpeg().readSamplesNow(folder / "cut-faststart.mp4", {}, notCancelled);
    ASSERT_TRUE(front) << front.error().errorDescription().toStdString();
    EXPECT_GT(front->size(), 16000u * 3 / 2);
    EXPECT_NEAR(firstLoud(*front), kToneStart, 0.02);

    // An MP4 that lost its index at the end can't be read by either road: a clear error.
    copyFile(folder / "tone.mp4", folder / "cut.mp4");
    truncateFile(folder / "cut.mp4", 0.5);
    auto lost = withFFmpeg().readSamplesNow(folder / "cut.mp4", {}, notCancelled);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, Kind::FFmpeg);
    EXPECT_FALSE(lost.error().errorDescription().isEmpty());
}

// A sound track that starts late keeps its place on the film's timeline.
TEST_F(MediaReadingTest, LateSoundTrackKeepsItsTimes)
{
    for (const char* name : {"late.mp4", "late.ts"}) {
        SCOPED_TRACE(name);
        auto samples = withoutFFmpeg().readSamplesNow(fixture(name), {}, notCancelled);
        ASSERT_TRUE(samples) << samples.error().errorDescription().toStdString();
        EXPECT_NEAR(firstLoud(*samples), 2 + kToneStart, 0.02);
        EXPECT_NEAR(lastLoud(*samples), 2 + kLength, 0.03);
        EXPECT_LT(rms(*samples, 0, 2.9), 0.01);
    }
}

// The extension chooses the road, the content decides the decoding.
TEST_F(MediaReadingTest, ExtensionThatLies)
{
    const fs::path folder = s_folder->path();
    auto reference = withFFmpeg().readSamplesNow(fixture("speech.wav"), {}, notCancelled);
    ASSERT_TRUE(reference);
    const double speech = rms(*reference, 0, reference->size() / 16000.0);

    copyFile(fixture("speech.mp3"), folder / "speech-mp3.wav");  // libsndfile reads it by content
    copyFile(fixture("tone.m4a"), folder / "tone-m4a.mp3");      // libsndfile refuses; ffmpeg reads it
    copyFile(fixture("base.wav"), folder / "tone-wav.mkv");       // ffmpeg reads a WAV whatever its name
    copyFile(fixture("tone.mkv"), folder / "tone-mkv.mp4");       // the libraries read Matroska by content
    auto mp3 = withFFmpeg().readSamplesNow(folder / "speech-mp3.wav", {}, notCancelled);
    ASSERT_TRUE(mp3) << mp3.error().errorDescription().toStdString();
    EXPECT_NEAR(mp3->size() / 16000.0, reference->size() / 16000.0, 0.03);
    EXPECT_NEAR(rms(*mp3, 0, mp3->size() / 16000.0), speech, 0.1 * speech);
    for (const char* name : {"tone-m4a.mp3", "tone-wav.mkv", "tone-mkv.mp4"}) {
        SCOPED_TRACE(name);
        auto samples = withFFmpeg().readSamplesNow(folder / name, {}, notCancelled);
        ASSERT_TRUE(samples) << samples.error().errorDescription().toStdString();
        expectTone(*samples, false);
    }
}

// A file name never changes what a command does: names that look like options, carry quotes,
// blanks, a line break, a protocol prefix or bytes that are not UTF-8 are read like any other,
// by their absolute path and as relative paths.
TEST_F(MediaReadingTest, HostileFileNames)
{
    const fs::path folder = s_folder->path() / "hostile";
    fs::create_directory(folder);
    const std::vector<std::pair<std::string, std::string>> names{
        {"-i.mkv", "tone.mkv"},          {"--help.webm", "tone.webm"},    {"-.mp4", "tone.mp4"},
        {"a b  c.mkv", "tone.mkv"},      {"it's \"q\" $(x).mkv", "tone.mkv"}, {"new\nline.mkv", "tone.mkv"},
        {"\xFF\xFE-bytes.mkv", "tone.mkv"}, {"concat:a|b.mkv", "tone.mkv"},  {"-y.wav", "tone.wav"},
        {"\xFF-\xFE.mp4", "tone.mp4"}};
    for (const auto& [name, source] : names) copyFile(fixture(source), folder / name);
    const auto before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());

    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    for (const auto& [name, source] : names) {
        SCOPED_TRACE(name);
        for (const fs::path& path : {folder / name, fs::path(name)}) {
            auto samples = withFFmpeg().readSamplesNow(path, {}, notCancelled);
            ASSERT_TRUE(samples) << samples.error().errorDescription().toStdString();
            expectTone(*samples, false);
            auto seconds = withFFmpeg().durationNow(path, notCancelled);
            ASSERT_TRUE(seconds) << seconds.error().errorDescription().toStdString();
            EXPECT_NEAR(*seconds, kLength, 0.1);
        }
    }
    fs::current_path(previous);
    // Nothing was written beside the files (an output taken for an input, a stray option).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before);
}

// Little-endian RIFF WAV bytes of 16-bit mono PCM at any rate, however absurd.
std::string wavBytes(std::uint32_t rate, std::size_t frames)
{
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    const std::uint32_t data = static_cast<std::uint32_t>(frames * 2);
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2)
           + "data" + le(data, 4) + std::string(data, '\x10');
}

// Overwrites the big-endian 32-bit field `offset` bytes after the first `tag` (after `from`) in a file.
void patchAfter(const fs::path& file, const std::string& tag, std::size_t offset, std::uint32_t value, const std::string& from = {})
{
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t start = bytes.find(from);
    ASSERT_NE(start, std::string::npos) << from;
    const std::size_t at = bytes.find(tag, start);
    ASSERT_NE(at, std::string::npos) << tag;
    for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Small files whose headers claim a rate of 1 Hz or an endless length: each would decode into
// gigabytes. They are refused before anything is decoded (no progress is ever reported), by the
// duration and by the read, and the converter is never asked to try.
struct HostileCase {
    const char* file;
    Kind kind;
};

class HostileHeaderTest : public MediaReadingTest, public testing::WithParamInterface<HostileCase> {
protected:
    static void SetUpTestSuite()
    {
        MediaReadingTest::SetUpTestSuite();
        const fs::path folder = s_folder->path();
        // 30,000 samples at 1 Hz: eight hours, 480 million samples at 16 kHz.
        std::ofstream(folder / "one-hertz.wav", std::ios::binary) << wavBytes(1, 30000);
        // Converted from the WAV: sox's synth at 1 Hz costs 40 s of CPU (90 s on a busy machine).
        runTool("sox", {(folder / "one-hertz.wav").string(), (folder / "one-hertz.flac").string()});
        // A QuickTime PCM track whose sound description says 1 Hz.
        runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:r=8000:d=2", "-c:a", "pcm_s16le",
                           (folder / "one-hertz.mov").string()});
        patchAfter(folder / "one-hertz.mov", std::string("\x00\x00\x1F\x40\x00\x00", 6), 2, 0x00010000, "stsd");
        // An AAC file whose movie header claims 4.29 billion seconds (timescale 1).
        copyFile(folder / "tone.m4a", folder / "endless.m4a");
        patchAfter(folder / "endless.m4a", "mvhd", 16, 1);
        patchAfter(folder / "endless.m4a", "mvhd", 20, 0xFFFFFFF0);
        patchAfter(folder / "endless.m4a", "mdhd", 16, 1);
        patchAfter(folder / "endless.m4a", "mdhd", 20, 0xFFFFFFF0);
    }
};

TEST_P(HostileHeaderTest, RefusedBeforeDecoding)
{
    const HostileCase& hostile = GetParam();
    for (FileAudioReader* reader : {&withFFmpeg(), &withoutFFmpeg()}) {
        int calls = 0;
        auto samples = reader->readSamplesNow(fixture(hostile.file), [&](double) { ++calls; }, notCancelled);
        ASSERT_FALSE(samples) << samples->size() << " samples";
        EXPECT_EQ(samples.error().kind, hostile.kind) << samples.error().errorDescription().toStdString();
        EXPECT_EQ(calls, 0);
        auto seconds = reader->durationNow(fixture(hostile.file), notCancelled);
        ASSERT_FALSE(seconds) << *seconds << " s";
        EXPECT_EQ(seconds.error().kind, hostile.kind) << seconds.error().errorDescription().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, HostileHeaderTest,
                         testing::Values(HostileCase{"one-hertz.wav", Kind::UnsupportedSampleRate},
                                         HostileCase{"one-hertz.flac", Kind::UnsupportedSampleRate},
                                         HostileCase{"one-hertz.mov", Kind::UnsupportedSampleRate},
                                         HostileCase{"endless.m4a", Kind::TooLong}),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             std::string name = info.param.file;
                             for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Every road stops at the sample cap: a reader allowed one second refuses the three-second tone,
// and the converter's road never leaves its temporary file behind.
TEST_F(MediaReadingTest, EveryRoadStopsAtTheCap)
{
    MediaLimits oneSecond;
    oneSecond.maxSamples = 16000;
    FileAudioReader reader(FFmpegConverter(), oneSecond);
    for (const char* name : {"tone.wav", "tone.flac", "tone.mp3", "tone.ogg", "tone.m4a", "tone.mp4", "tone.mkv", "tone.webm", "tone.ts"}) {
        SCOPED_TRACE(name);
        auto samples = reader.readSamplesNow(fixture(name), {}, notCancelled);
        ASSERT_FALSE(samples) << samples->size() << " samples";
        EXPECT_EQ(samples.error().kind, Kind::TooLong);
        EXPECT_EQ(samples.error().detail, QStringLiteral("0:00:01"));
        auto seconds = reader.durationNow(fixture(name), notCancelled);
        ASSERT_FALSE(seconds);
        EXPECT_EQ(seconds.error().kind, Kind::TooLong);
    }
}

// The resampler works in slices and looks at its bounds between them: a conversion that would
// make 4 million samples (a 4 kHz block of a second's worth of frames at once) stops at the cap
// or at the cancel flag long before that, with what it made so far.
TEST_F(MediaReadingTest, ResamplerChecksItsBoundsBetweenSlices)
{
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    const std::vector<float> input(1000000, 0.25f);
    const std::uint8_t* data[1] = {reinterpret_cast<const std::uint8_t*>(input.data())};
    struct Case {
        const char* name;
        std::size_t cap;
        bool cancelled;
        MonoResampler::Status status;
        std::size_t atMost;
    };
    for (const Case& c : {Case{"unbounded", std::size_t(-1), false, MonoResampler::Status::Converted, 4000000},
                          Case{"capped", 100000, false, MonoResampler::Status::TooLong, 100000 + 40000},
                          Case{"cancelled", std::size_t(-1), true, MonoResampler::Status::Cancelled, 0}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel{c.cancelled};
        auto resampler = MonoResampler::create(mono, AV_SAMPLE_FMT_FLT, 4000, {c.cap, &cancel});
        ASSERT_TRUE(resampler);
        std::vector<float> output;
        EXPECT_EQ(resampler->convert(data, int(input.size()), output), c.status);
        EXPECT_LE(output.size(), c.atMost);
        if (c.status == MonoResampler::Status::Converted) EXPECT_GT(output.size(), 3990000u);
    }
}

// A named pipe, a device or a folder under a media name would block a reader for ever (a pipe
// with no writer never ends; /dev/zero never ends): each is refused at once, by both operations,
// with or without ffmpeg.
TEST_F(MediaReadingTest, OnlyRegularFilesAreOpened)
{
    const fs::path folder = s_folder->path() / "special";
    fs::create_directory(folder);
    for (const char* name : {"pipe.wav", "pipe.mp4", "pipe.ts", "pipe.mkv", "pipe.mp3"}) ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.mp3");
    fs::create_symlink("/dev/zero", folder / "zero.webm");
    fs::create_directory(folder / "folder.wav");
    for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        for (FileAudioReader* reader : {&withFFmpeg(), &withoutFFmpeg()}) {
            auto seconds = reader->durationNow(entry.path(), notCancelled);
            ASSERT_FALSE(seconds);
            EXPECT_EQ(seconds.error().kind, Kind::NotRegularFile);
            auto samples = reader->readSamplesNow(entry.path(), {}, notCancelled);
            ASSERT_FALSE(samples);
            EXPECT_EQ(samples.error().kind, Kind::NotRegularFile);
        }
    }
    EXPECT_FALSE(FileAudioReader::isTransportStream(folder / "pipe.ts"));
}

// Runs the event loop until `done` holds (the awaitable operations finish on the main thread).
template <typename Done>
void processEventsUntil(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

QCoro::Task<> storeDuration(FileAudioReader& reader, fs::path file, std::optional<Result<double, FileAudioError>>& into)
{
    into = co_await reader.duration(std::move(file));
}

// A duration that never comes (here a probe tool that hangs) ends at its deadline, and a reader
// destroyed while one is pending returns at once instead of waiting for it: quitting the program
// never hangs on a file.
TEST_F(MediaReadingTest, HungDurationEndsAtItsDeadlineAndAtTeardown)
{
    application();
    const fs::path tools = s_folder->path() / "hung-tools";
    fs::create_directories(tools);
    const fs::path started = s_folder->path() / "probe-started";
    {
        std::ofstream script(tools / "ffprobe");
        script << "#!/bin/sh\ntouch '" << started.string() << "'\ntrap '' TERM\nexec sleep 600\n";
    }
    fs::permissions(tools / "ffprobe", fs::perms::owner_all);
    fs::create_symlink("/usr/bin/ffmpeg", tools / "ffmpeg");

    MediaLimits shortDeadline;
    shortDeadline.durationDeadline = std::chrono::milliseconds(500);
    FileAudioReader impatient(FFmpegConverter({{tools}, ""}), shortDeadline);
    auto late = QCoro::waitFor(impatient.duration(fixture("tone.mkv")));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, Kind::TimedOut);
    fs::remove(started);

    auto reader = std::make_unique<FileAudioReader>(FFmpegConverter({{tools}, ""}));
    std::optional<Result<double, FileAudioError>> pending;
    auto waiting = storeDuration(*reader, fixture("tone.mkv"), pending);
    processEventsUntil([&] { return fs::exists(started); });
    reader.reset();
    processEventsUntil([&] { return pending.has_value(); });
    ASSERT_FALSE(*pending);
    EXPECT_TRUE(pending->error().isCancelled());
}

template <typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into)
{
    *into = co_await std::move(task);
}

// Runs the event loop until `task` has finished or `limit` has passed; none then. The limit only
// keeps a fault from hanging the suite: it is far above every deadline the tests set.
template <typename T>
std::optional<T> settledWithin(QCoro::Task<T> task, std::chrono::seconds limit = std::chrono::seconds(60))
{
    auto into = std::make_shared<std::optional<T>>();
    auto waiting = storeResult(std::move(task), into);
    const auto end = std::chrono::steady_clock::now() + limit;
    processEventsUntil([&] { return into->has_value() || std::chrono::steady_clock::now() > end; });
    // A wait that never ended keeps its coroutine: the result may still come, into `into`.
    if (!into->has_value()) new QCoro::Task<>(std::move(waiting));
    return std::move(*into);
}

class StallingMediaTest : public MediaReadingTest {
protected:
    void SetUp() override
    {
        if (!StallingFileSystem::available()) GTEST_SKIP() << "FUSE cannot be mounted here (needs root and /dev/fuse)";
        application();
        m_mountPoint = s_folder->path() / ("share-" + std::to_string(++s_mounts));
        fs::create_directory(m_mountPoint);
    }
    std::unique_ptr<StallingFileSystem> mount(const std::vector<StallingFileSystem::File>& files)
    {
        auto share = std::make_unique<StallingFileSystem>(m_mountPoint, files);
        EXPECT_TRUE(share->mounted());
        return share;
    }
    // Without tools: what is tested is the libraries' own road, not a converter's time limit.
    static std::unique_ptr<FileAudioReader> reader(MediaLimits limits)
    {
        return std::make_unique<FileAudioReader>(FFmpegConverter(noTools(s_folder->path() / "no-tools")), limits);
    }
    static MediaLimits impatient()
    {
        MediaLimits limits;
        limits.durationDeadline = std::chrono::seconds(1);
        limits.readDeadline = std::chrono::seconds(1);
        limits.stopWait = std::chrono::milliseconds(200);
        return limits;
    }
    fs::path m_mountPoint;
    static inline int s_mounts = 0;
};

// A file checked as a regular file and then swapped for a named pipe (here by the file system
// itself, the moment it has been opened) is read as it was checked: no library opens the name
// again, where a pipe without a writer would block it for good.
TEST_F(StallingMediaTest, FileSwappedForAPipeIsReadAsChecked)
{
    using Behaviour = StallingFileSystem::Behaviour;
    const fs::path noiseBytes = s_folder->path() / "noise.bin";
    std::ofstream(noiseBytes) << std::string(4096, 'x');
    auto share = mount({{"duration.m4a", Behaviour::BecomesPipeOnceOpen, fixture("tone.m4a")},
                        {"samples.m4a", Behaviour::BecomesPipeOnceOpen, fixture("tone.m4a")},
                        {"samples.ts", Behaviour::BecomesPipeOnceOpen, fixture("tone.ts")},
                        {"noise.mp4", Behaviour::BecomesPipeOnceOpen, noiseBytes}});
    auto limits = impatient();
    limits.readDeadline = std::chrono::seconds(30);
    limits.durationDeadline = std::chrono::seconds(30);
    auto swapped = reader(limits);

    auto seconds = settledWithin(swapped->duration(share->path() / "duration.m4a"));
    ASSERT_TRUE(seconds.has_value());
    ASSERT_TRUE(*seconds) << L10n::logText(seconds->error()).toStdString();
    EXPECT_NEAR(**seconds, kLength, 0.1);
    for (const char* name : {"samples.m4a", "samples.ts"}) {
        SCOPED_TRACE(name);
        auto samples = settledWithin(swapped->readSamples(share->path() / name));
        ASSERT_TRUE(samples.has_value());
        ASSERT_TRUE(*samples) << L10n::logText(samples->error()).toStdString();
        expectTone(**samples, false);
    }
    // A failed decode looks at the content it failed on, through the same descriptor.
    auto noise = settledWithin(swapped->readSamples(share->path() / "noise.mp4"));
    ASSERT_TRUE(noise.has_value());
    ASSERT_FALSE(*noise);
    EXPECT_EQ((*noise).error().kind, Kind::NotMediaFile);
}

// A file whose open or read never answers (a dead network share) fails at its deadline with a
// message of its own, while the files after it go on: they are not queued behind the stuck worker,
// and their own deadlines count from their start. A reader destroyed while a job is stuck returns
// after a short wait, the job cancelled; the stuck thread is left to the process's exit.
TEST_F(StallingMediaTest, NeverAnsweringFileEndsAtItsDeadlineAndTheOthersGoOn)
{
    using Behaviour = StallingFileSystem::Behaviour;
    auto share = mount({{"open.wav", Behaviour::OpenNeverAnswers, fixture("tone.wav")},
                        {"read.wav", Behaviour::ReadNeverAnswers, fixture("tone.wav")},
                        {"read.m4a", Behaviour::ReadNeverAnswers, fixture("tone.m4a")}});
    for (const char* name : {"open.wav", "read.wav", "read.m4a"}) {
        SCOPED_TRACE(name);
        const fs::path stuck = share->path() / name;
        auto patient = reader(impatient());
        std::optional<Result<double, FileAudioError>> later;
        auto first = storeDuration(*patient, stuck, later);
        auto next = settledWithin(patient->duration(fixture("tone.wav")));
        ASSERT_TRUE(next.has_value()) << "a later file's duration waited for the stuck one";
        ASSERT_TRUE(*next) << L10n::logText(next->error()).toStdString();
        EXPECT_NEAR(**next, kLength, 0.01);
        processEventsUntil([&] { return later.has_value(); });
        ASSERT_FALSE(*later);
        EXPECT_EQ(later->error().kind, Kind::TimedOut);
        EXPECT_FALSE(later->error().errorDescription().isEmpty());

        // Its file system now holds a stuck job: the read is refused at once, not left stuck too.
        auto samples = settledWithin(patient->readSamples(stuck, [](double) {}));
        ASSERT_TRUE(samples.has_value());
        ASSERT_FALSE(*samples);
        EXPECT_EQ(samples->error().kind, Kind::FolderNotAnswering);
        auto tone = settledWithin(patient->readSamples(fixture("tone.wav")));
        ASSERT_TRUE(tone.has_value());
        ASSERT_TRUE(*tone);
        expectTone(**tone, true);

        MediaLimits slow = impatient();
        slow.durationDeadline = std::chrono::minutes(10);
        auto closing = reader(slow);
        std::optional<Result<double, FileAudioError>> pending;
        auto waiting = storeDuration(*closing, stuck, pending);
        auto destroyed = std::async(std::launch::async, [&closing] { closing.reset(); });
        if (destroyed.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "destroying the reader waited for the stuck job";
            share->unmount();  // fails the stuck request, so the wait ends
        }
        destroyed.get();
        processEventsUntil([&] { return pending.has_value(); });
        ASSERT_FALSE(*pending);
        EXPECT_TRUE(pending->error().isCancelled());
    }
}

std::size_t threadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct DeadShareCase {
    const char* name;
    std::size_t perFileSystem;  // MediaLimits::maxStuckPerFileSystem
    std::size_t maxStuckJobs;
    std::size_t stuck;          // files left stuck at their deadline, per queue
    Kind afterwards;            // what the other files fail with, at once
};

// Fifty files on a share that never answers an open, probed one after another as an addition
// probes them, then read: the first ones are left stuck at their deadline, and the rest fail at
// once with a message of their own, never queued behind them; so the threads end bounded and the
// queue goes on. With one stuck job a file system refuses further files (a link into the share from
// a local folder too, caught on the way rather than stuck), and local files go on at once; past
// the cap of stuck jobs on file systems not known to answer, shared by the durations and the
// reads, every such file is refused until a stuck one returns.
TEST_F(StallingMediaTest, DeadShareLeavesBoundedThreadsAndTheQueueGoesOn)
{
    using Behaviour = StallingFileSystem::Behaviour;
    constexpr std::size_t kFiles = 50;
    const auto deadFile = [](std::size_t i) { return "dead-" + std::to_string(i) + ".wav"; };
    for (const DeadShareCase& c : {DeadShareCase{"one stuck job per file system", 1, 4, 1, Kind::FolderNotAnswering},
                                   DeadShareCase{"the queue's cap", 100, 3, 3, Kind::TooManyStuck}}) {
        SCOPED_TRACE(c.name);
        m_mountPoint = s_folder->path() / ("share-" + std::to_string(++s_mounts));
        fs::create_directory(m_mountPoint);
        std::vector<StallingFileSystem::File> files;
        for (std::size_t i = 0; i < kFiles; ++i) files.push_back({deadFile(i), Behaviour::OpenNeverAnswers, fixture("tone.wav")});
        auto share = mount(files);
        MediaLimits limits = impatient();
        limits.maxStuckPerFileSystem = c.perFileSystem;
        limits.maxStuckJobs = c.maxStuckJobs;
        auto patient = reader(limits);
        const std::size_t threadsBefore = threadCount();

        for (const char* operation : {"duration", "read"}) {
            SCOPED_TRACE(operation);
            const auto start = std::chrono::steady_clock::now();
            std::map<Kind, std::size_t> outcomes;
            const auto count = [&outcomes](const auto& outcome) {
                if (!outcome || *outcome) ADD_FAILURE() << "a dead file was not refused in time";
                else ++outcomes[outcome->error().kind];
            };
            for (std::size_t i = 0; i < kFiles; ++i) {
                const fs::path dead = share->path() / deadFile(i);
                if (std::string(operation) == "duration") count(settledWithin(patient->duration(dead)));
                else count(settledWithin(patient->readSamples(dead)));
            }
            std::printf("[figure] %s, %s: %zu dead files in %.2f s, %zu threads beyond the test's own\n", c.name, operation, kFiles,
                        secondsSince(start), threadCount() - threadsBefore);
            // The stuck durations hold their file system, and their places, which the reads share:
            // the reads are refused at once.
            const std::size_t stuckHere = std::string(operation) == "read" ? 0 : c.stuck;
            EXPECT_EQ(outcomes[Kind::TimedOut], stuckHere);
            EXPECT_EQ(outcomes[c.afterwards], kFiles - stuckHere);
        }
        // Each queue: its stuck jobs, and one worker.
        EXPECT_LE(threadCount(), threadsBefore + 2 * (c.stuck + 1));

        if (c.perFileSystem == 1) {
            const fs::path link = s_folder->path() / ("into-share-" + std::to_string(s_mounts) + ".wav");
            fs::create_symlink(share->path() / deadFile(7), link);
            auto linked = settledWithin(patient->duration(link));
            ASSERT_TRUE(linked.has_value());
            ASSERT_FALSE(*linked);
            EXPECT_EQ(linked->error().kind, Kind::FolderNotAnswering);
            auto local = settledWithin(patient->duration(fixture("tone.wav")));
            ASSERT_TRUE(local.has_value());
            ASSERT_TRUE(*local) << L10n::logText(local->error()).toStdString();
        }
        // Once the share answers (here: it is gone, and every stuck call fails), the threads end
        // and the queues take files again.
        share->unmount();
        // A live worker per queue and lane.
        processEventsUntil([&] { return threadCount() <= threadsBefore + 4; });
        auto tone = settledWithin(patient->readSamples(fixture("tone.wav")));
        ASSERT_TRUE(tone.has_value());
        ASSERT_TRUE(*tone) << L10n::logText(tone->error()).toStdString();
    }
}

// The folder the reader names for a share: its mount point, as the path spells it.
QString folderText(const fs::path& folder) { return QString::fromStdString(folder.string()); }

// However many shares hang, a folder that answers is read: local folders (where the program keeps
// its data and temporaries) and a share that answered before run in a lane of their own. Shares
// not known to answer take at most maxStuckJobs places between them; a share past that is refused
// at once, without a thread, and every failure names its share. A link from a local folder into a
// share leaves the local lane on its way (a link into a dead share costs no local place).
TEST_F(StallingMediaTest, HungSharesNeverTakeTheThreadsOfAnsweringFolders)
{
    using Behaviour = StallingFileSystem::Behaviour;
    const auto mountShare = [this](const std::string& name, Behaviour behaviour) {
        m_mountPoint = s_folder->path() / (name + "-" + std::to_string(++s_mounts));
        fs::create_directory(m_mountPoint);
        return mount({{"tone.wav", behaviour, fixture("tone.wav")}});
    };
    auto nas = mountShare("nas", Behaviour::Regular);
    std::vector<std::unique_ptr<StallingFileSystem>> dead;
    for (int i = 0; i < 4; ++i) dead.push_back(mountShare("dead", Behaviour::OpenNeverAnswers));
    MediaLimits limits = impatient();
    limits.maxStuckJobs = 2;
    auto patient = reader(limits);
    const std::size_t threadsBefore = threadCount();

    auto answered = settledWithin(patient->duration(nas->path() / "tone.wav"));
    ASSERT_TRUE(answered.has_value() && *answered);
    for (std::size_t i = 0; i < dead.size(); ++i) {
        SCOPED_TRACE(i);
        auto seconds = settledWithin(patient->duration(dead[i]->path() / "tone.wav"));
        ASSERT_TRUE(seconds.has_value());
        ASSERT_FALSE(*seconds);
        EXPECT_EQ(seconds->error().kind, i < limits.maxStuckJobs ? Kind::TimedOut : Kind::TooManyStuck);
        EXPECT_EQ(seconds->error().detail, folderText(dead[i]->path()));
    }
    // A link from a local folder into a share it has not met: it leaves the local lane, and finds
    // the other one full; the folder named is the share's, which the link leads into.
    auto linked = mountShare("linked", Behaviour::OpenNeverAnswers);
    const fs::path link = s_folder->path() / ("into-linked-" + std::to_string(s_mounts) + ".wav");
    fs::create_symlink(linked->path() / "tone.wav", link);
    auto throughLink = settledWithin(patient->readSamples(link));
    ASSERT_TRUE(throughLink.has_value());
    ASSERT_FALSE(*throughLink);
    EXPECT_EQ(throughLink->error().kind, Kind::TooManyStuck);
    EXPECT_EQ(throughLink->error().detail, folderText(linked->path()));

    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& answering : {fixture("tone.wav"), nas->path() / "tone.wav"}) {
        SCOPED_TRACE(answering.string());
        auto seconds = settledWithin(patient->duration(answering));
        ASSERT_TRUE(seconds.has_value());
        ASSERT_TRUE(*seconds) << L10n::logText(seconds->error()).toStdString();
        auto samples = settledWithin(patient->readSamples(answering));
        ASSERT_TRUE(samples.has_value());
        ASSERT_TRUE(*samples) << L10n::logText(samples->error()).toStdString();
        expectTone(**samples, true);
    }
    std::printf("[figure] a local file and one on a share that answered read in %.2f s beside %zu hung shares; %zu threads beyond the test's own\n",
                secondsSince(start), limits.maxStuckJobs, threadCount() - threadsBefore);
    // The stuck jobs, and a live worker per queue and lane.
    EXPECT_LE(threadCount(), threadsBefore + limits.maxStuckJobs + 4);

    for (auto& share : dead) share->unmount();
    linked->unmount();
    processEventsUntil([&] { return threadCount() <= threadsBefore + 4; });
    // Their places are free again: a share not met before is read.
    auto fresh = mountShare("fresh", Behaviour::Regular);
    auto seconds = settledWithin(patient->duration(fresh->path() / "tone.wav"));
    ASSERT_TRUE(seconds.has_value());
    ASSERT_TRUE(*seconds) << L10n::logText(seconds->error()).toStdString();
}

// A file whose header answers and whose sound then never does fails as timed out once it has made
// no progress for the stall bound, long before the read's own deadline; a file that answers slowly
// but keeps moving is read whole although that takes longer than the bound. Both roads: libsndfile
// (WAV) and the FFmpeg libraries (MP3).
TEST_F(StallingMediaTest, StalledSoundEndsAtTheStallBoundAndSlowSoundIsReadWhole)
{
    using Behaviour = StallingFileSystem::Behaviour;
    // Both some hundreds of KB: libsndfile reads 8 KB at a time, the libraries 64 KB.
    const fs::path wav = s_folder->path() / "five-seconds.wav";
    const fs::path mp3 = s_folder->path() / "thirty-seconds.mp3";
    runTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", wav.string(), "synth", "5", "sine", "440"});
    runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:r=16000:d=30", "-c:a", "libmp3lame", "-b:a",
                       "128k", mp3.string()});
    auto share = mount({{"stall.wav", Behaviour::StallsAfterHeader, wav},
                        {"slow.wav", Behaviour::SlowAfterHeader, wav},
                        {"stall.mp3", Behaviour::StallsAfterHeader, mp3},
                        {"slow.mp3", Behaviour::SlowAfterHeader, mp3}});
    MediaLimits limits = impatient();
    limits.readDeadline = std::chrono::minutes(10);
    limits.stallDeadline = std::chrono::milliseconds(1500);
    for (const auto& [extension, seconds] : {std::pair("wav", 5.0), std::pair("mp3", 30.0)}) {
        SCOPED_TRACE(extension);
        // A reader each: a stalled file holds its file system, which would refuse the slow one.
        auto slowReader = reader(limits);
        auto start = std::chrono::steady_clock::now();
        auto slow = settledWithin(slowReader->readSamples(share->path() / (std::string("slow.") + extension)), std::chrono::seconds(120));
        ASSERT_TRUE(slow.has_value());
        ASSERT_TRUE(*slow) << L10n::logText(slow->error()).toStdString();
        EXPECT_NEAR(slow->value().size() / 16000.0, seconds, 0.1);
        std::printf("[figure] slow %s read whole in %.2f s (stall bound %.1f s)\n", extension, secondsSince(start),
                    limits.stallDeadline.count() / 1000.0);

        auto stallReader = reader(limits);
        start = std::chrono::steady_clock::now();
        auto stalled = settledWithin(stallReader->readSamples(share->path() / (std::string("stall.") + extension), [](double) {}));
        ASSERT_TRUE(stalled.has_value()) << "the stalled read waited for its total deadline";
        ASSERT_FALSE(*stalled);
        EXPECT_EQ(stalled->error().kind, Kind::TimedOut);
        std::printf("[figure] stalled %s read failed after %.2f s (stall bound %.1f s)\n", extension, secondsSince(start),
                    limits.stallDeadline.count() / 1000.0);
    }
}

// The children of this process with one of `names` (their command names), found in /proc.
std::vector<pid_t> childrenNamed(const std::vector<std::string>& names)
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        const std::string name = line.substr(open + 1, close - open - 1);
        if (parent == ::getpid() && std::find(names.begin(), names.end(), name) != names.end()) found.push_back(std::stoi(pid));
    }
    return found;
}

// A converter that goes silent (here the real ffmpeg tools, stopped by the test as soon as they
// start) says nothing of the file's folder: the read ends at its stall bound naming no folder (the
// data folder answers), and the next file of that folder is read, not refused as not answering.
TEST_F(MediaReadingTest, SilentConverterMarksNoFolderStuck)
{
    application();
    MediaLimits limits;
    // Long enough for the next read's converter to start and speak on a machine many times
    // oversubscribed: it is read with the same bound.
    limits.stallDeadline = std::chrono::seconds(10);
    limits.stopWait = std::chrono::milliseconds(200);
    FileAudioReader reader(FFmpegConverter(), limits);
    std::atomic<bool> stopping{true};
    std::vector<pid_t> stopped;
    std::thread stopper([&] {
        while (stopping) {
            for (const pid_t child : childrenNamed({"ffmpeg", "ffprobe"})) {
                if (std::find(stopped.begin(), stopped.end(), child) != stopped.end()) continue;
                ::kill(child, SIGSTOP);
                stopped.push_back(child);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto silent = settledWithin(reader.readSamples(fixture("tone.webm")));
    stopping = false;
    stopper.join();
    for (const pid_t child : stopped) ::kill(child, SIGKILL);
    ASSERT_TRUE(silent.has_value());
    ASSERT_FALSE(*silent);
    EXPECT_FALSE(stopped.empty());
    EXPECT_EQ(silent->error().kind, Kind::TimedOut);
    EXPECT_TRUE(silent->error().detail.isEmpty()) << silent->error().detail.toStdString();

    auto next = settledWithin(reader.readSamples(fixture("tone.mkv")));
    ASSERT_TRUE(next.has_value());
    ASSERT_TRUE(*next) << L10n::logText(next->error()).toStdString();
    expectTone(**next, false);
}

// Run as a child by QuittingNeverWaitsOnAStuckThread: reads the file the environment names until
// the read is given up, then leaves as the application does (the reader destroyed, then exit(),
// with the static destructors and the application object's), its job still stuck in the kernel.
TEST(StuckExitChild, ReadsThenLeaves)
{
    const char* stuck = std::getenv("PARLANSCRIBE_STUCK_FILE");
    if (!stuck) GTEST_SKIP() << "run as a child of QuittingNeverWaitsOnAStuckThread only";
    application();
    MediaLimits limits;
    limits.readDeadline = std::chrono::seconds(1);
    limits.stallDeadline = std::chrono::seconds(1);
    limits.stopWait = std::chrono::milliseconds(200);
    auto reader = std::make_unique<FileAudioReader>(FFmpegConverter({{}, ""}), limits);
    auto samples = QCoro::waitFor(reader->readSamples(stuck));
    std::printf("given up: %d\n", samples ? -1 : int(samples.error().kind));
    reader.reset();
    std::printf("leaving\n");
    std::fflush(stdout);
    std::exit(0);
}

// A process whose read is stuck for good leaves all the same: its main thread ends at once, and
// only the kernel keeps the process until the stuck call returns (a request a FUSE server has
// taken is not even ended by SIGKILL). Nothing on the way out (the reader, the application
// object, a thread pool) waits on the stuck thread.
TEST_F(StallingMediaTest, QuittingNeverWaitsOnAStuckThread)
{
    auto share = mount({{"read.wav", StallingFileSystem::Behaviour::ReadNeverAnswers, fixture("tone.wav")}});
    // Under AddressSanitizer the leak check at exit stops every thread first, which a thread stuck
    // in the kernel never allows: that wait is the sanitizer's, not the program's.
    std::vector<std::string> variables = environmentWithoutLeakCheck({"PARLANSCRIBE_STUCK_FILE=" + (share->path() / "read.wav").string()});
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=StuckExitChild.ReadsThenLeaves";
    char* argv[] = {self.data(), filter.data(), nullptr};
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);

    // Its output pipe stays open while the stuck thread holds the process's descriptors: read
    // lines, not to the end.
    std::string said;
    pollfd wait{output[0], POLLIN, 0};
    const auto start = std::chrono::steady_clock::now();
    while (said.find("leaving\n") == std::string::npos && secondsSince(start) < 60 && ::poll(&wait, 1, 1000) >= 0) {
        char buffer[256];
        if ((wait.revents & (POLLIN | POLLHUP)) == 0) continue;
        const ssize_t count = ::read(output[0], buffer, sizeof buffer);
        if (count <= 0) break;
        said.append(buffer, std::size_t(count));
    }
    EXPECT_NE(said.find("given up: " + std::to_string(int(Kind::TimedOut))), std::string::npos) << said;
    EXPECT_NE(said.find("leaving\n"), std::string::npos) << said;
    const auto leaderState = [child] {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
        const std::size_t close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
    };
    const auto left = std::chrono::steady_clock::now();
    processEventsUntil([&] { return leaderState() == 'Z' || secondsSince(left) > 30; });
    EXPECT_EQ(leaderState(), 'Z') << "the main thread did not leave";
    std::printf("[figure] the main thread left %.2f s after the reader was destroyed, its stuck thread still in the kernel\n",
                secondsSince(left));
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the stuck thread was expected to hold the process";
    share->unmount();
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(output[0]);
}

// Which file system a path is on, from the mount table's text alone: the longest mount point that
// is a whole-name prefix, the later of two at one point, blanks as the table escapes them.
TEST(MountTableTest, LongestWholeNamePrefix)
{
    const MountTable table = MountTable::parse("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                               "40 22 0:50 / /mnt/my\\040share rw - fuse x rw\n"
                                               "41 40 0:51 / /mnt/my\\040share/inner rw - fuse y rw\n"
                                               "42 22 0:52 / /mnt/other rw - nfs z rw\n"
                                               "43 22 0:53 / /mnt/other rw - nfs z rw\n"
                                               "garbage line\n");
    EXPECT_EQ(table.deviceOf("/home/a.wav"), makedev(8, 1));
    EXPECT_EQ(table.deviceOf("/mnt/my share/a.wav"), makedev(0, 50));
    EXPECT_EQ(table.deviceOf("/mnt/my share/inner/b.wav"), makedev(0, 51));
    EXPECT_EQ(table.deviceOf("/mnt/my share/innermost.wav"), makedev(0, 50));
    EXPECT_EQ(table.deviceOf("/mnt/other"), makedev(0, 53));
    EXPECT_EQ(table.deviceOf("/mnt/others/c.wav"), makedev(8, 1));
    EXPECT_EQ(MountTable::parse("").deviceOf("/a"), std::nullopt);
    // The point as the table spells it, unescaped: what a message names.
    EXPECT_EQ(table.mountOf("/mnt/my share/inner/b.wav")->point, fs::path("/mnt/my share/inner"));
}

TEST_F(MediaReadingTest, CancelledReadNeverFallsBack)
{
    std::atomic<bool> cancel{true};
    for (const char* name : {"tone.wav", "tone.mp4", "tone.mkv"}) {
        SCOPED_TRACE(name);
        auto samples = withFFmpeg().readSamplesNow(fixture(name), {}, cancel);
        ASSERT_FALSE(samples);
        EXPECT_TRUE(samples.error().isCancelled());
    }
    // Cancelled midway through a conversion: the converter's temporary file goes too.
    std::atomic<bool> midway{false};
    auto converted = withFFmpeg().readSamplesNow(fixture("tone.webm"), [&](double) { midway = true; }, midway);
    ASSERT_FALSE(converted);
    EXPECT_TRUE(converted.error().isCancelled());
}

// The awaitable form, as the coordinator uses it from the main thread.
TEST_F(MediaReadingTest, AwaitableReadsAndCancels)
{
    QCoreApplication& app = application();
    FileAudioReader reader;

    auto read = QCoro::waitFor(reader.readSamples(fixture("tone.mp4")));
    ASSERT_TRUE(read);
    expectTone(*read, false);
    auto seconds = QCoro::waitFor(reader.duration(fixture("tone.mkv")));
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, kLength, 0.1);

    CancellationSource source;
    QMetaObject::invokeMethod(&app, [&source] { source.cancel(); }, Qt::QueuedConnection);
    auto cancelled = QCoro::waitFor(reader.readSamples(fixture("tone.webm"), {}, source.token()));
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isCancelled());
}

// Every error the user can meet has a text of its own in each shipped language, with its detail.
TEST(MediaErrorTextTest, EveryErrorHasCatalogueTexts)
{
    application();
    std::vector<FileAudioError> errors;
    for (auto kind : {Kind::ReadFailed, Kind::RequiresFFmpeg, Kind::FileNotFound, Kind::UnsupportedFormat, Kind::ConversionFailed,
                      Kind::NotTransportStream, Kind::Cancelled, Kind::NotMediaFile, Kind::NotRegularFile, Kind::TooLong,
                      Kind::UnsupportedSampleRate, Kind::TimedOut, Kind::OutOfMemory, Kind::FolderNotAnswering, Kind::TooManyStuck}) {
        FileAudioError error;
        error.kind = kind;
        error.detail = QStringLiteral("DETAIL");
        errors.push_back(error);
    }
    for (auto kind : {VideoAudioError::Kind::UnsupportedCodec, VideoAudioError::Kind::ExtractionFailed, VideoAudioError::Kind::NoAudioTrack})
        errors.push_back(FileAudioError::fromVideo({kind, QStringLiteral("DETAIL")}));
    for (auto kind : {FFmpegError::Kind::Failed, FFmpegError::Kind::NotInstalled, FFmpegError::Kind::LaunchFailed, FFmpegError::Kind::Signalled})
        errors.push_back(FileAudioError::fromFFmpeg({kind, QStringLiteral("DETAIL")}));
    // A timeout that left no job stuck names no folder.
    errors.push_back(FileAudioError{Kind::TimedOut, {}, {}, {}});
    const bool carriesDetail[] = {true, true, false, false, false, false, false, false, false, true, true, true, false, true, true,
                                  true, true, false, true, false, true, true, false};
    for (const char* language : {"en", "ru", "es"}) {
        L10n::install(QLocale(QString::fromLatin1(language)));
        QSet<QString> texts;
        for (std::size_t i = 0; i < errors.size(); ++i) {
            const QString text = errors[i].errorDescription();
            SCOPED_TRACE(std::string(language) + ": " + text.toStdString());
            EXPECT_FALSE(text.contains(QStringLiteral("error.")));  // a key, not a text
            EXPECT_EQ(text.contains(QStringLiteral("DETAIL")), carriesDetail[i]);
            texts.insert(text);
        }
        EXPECT_EQ(texts.size(), qsizetype(errors.size()));
    }
    L10n::install(QLocale(QStringLiteral("en")));
    // The row names the folder whole; the log keeps its last component only.
    for (auto kind : {Kind::TimedOut, Kind::FolderNotAnswering, Kind::TooManyStuck}) {
        const FileAudioError error{kind, QStringLiteral("/mnt/dead share/music"), {}, {}};
        EXPECT_TRUE(error.errorDescription().contains(QStringLiteral("/mnt/dead share/music")));
        const QString logged = L10n::logText(error);
        EXPECT_TRUE(logged.contains(QStringLiteral(" music "))) << logged.toStdString();
        EXPECT_FALSE(logged.contains(QStringLiteral("dead share"))) << logged.toStdString();
    }
}

}  // namespace
