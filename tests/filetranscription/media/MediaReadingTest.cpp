#include "MediaFixtures.h"
#include "filetranscription/media/FileAudioReader.h"
#include "filetranscription/media/MonoResampler.h"
#include "base/L10n.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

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
    ASSERT_TRUE(resampler->convert(data, 44100 * 3, output));
    EXPECT_LT(output.size(), 48000u);
    ASSERT_TRUE(resampler->finish(output));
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

TEST_F(MediaReadingTest, VideoWithoutSoundTrack)
{
    auto alone = withoutFFmpeg().readSamplesNow(fixture("noaudio.mp4"), {}, notCancelled);
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().kind, Kind::Video);
    EXPECT_EQ(alone.error().video.kind, VideoAudioError::Kind::NoAudioTrack);
    auto durationAlone = withoutFFmpeg().durationNow(fixture("noaudio.mp4"), notCancelled);
    ASSERT_FALSE(durationAlone);
    EXPECT_EQ(durationAlone.error().video.kind, VideoAudioError::Kind::NoAudioTrack);

    // ffmpeg has its say too, and its message names the file, never its folder.
    auto converted = withFFmpeg().readSamplesNow(fixture("noaudio.mp4"), {}, notCancelled);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().kind, Kind::FFmpeg);
    EXPECT_EQ(converted.error().ffmpeg.kind, FFmpegError::Kind::Failed);
    EXPECT_FALSE(converted.error().ffmpeg.message.isEmpty());
    EXPECT_FALSE(converted.error().ffmpeg.message.contains(QString::fromStdString(s_folder->path().string())));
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
                      Kind::NotTransportStream, Kind::Cancelled}) {
        FileAudioError error;
        error.kind = kind;
        error.detail = QStringLiteral("DETAIL");
        errors.push_back(error);
    }
    for (auto kind : {VideoAudioError::Kind::UnsupportedCodec, VideoAudioError::Kind::ExtractionFailed, VideoAudioError::Kind::NoAudioTrack})
        errors.push_back(FileAudioError::fromVideo({kind, QStringLiteral("DETAIL")}));
    for (auto kind : {FFmpegError::Kind::Failed, FFmpegError::Kind::NotInstalled, FFmpegError::Kind::LaunchFailed})
        errors.push_back(FileAudioError::fromFFmpeg({kind, QStringLiteral("DETAIL")}));
    const bool carriesDetail[] = {true, true, false, false, false, false, false, true, true, false, true, false, true};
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
}

}  // namespace
