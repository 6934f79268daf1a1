/*
 * Checks a WAV encoder and the loaders that read audio back, by comparing bytes and sample values.
 * Small builders assemble RIFF files in memory, valid or deliberately malformed, and a temporary
 * folder gives each test that touches the disk a place of its own. Expected numbers follow from
 * the 16-bit scale: writing multiplies by 32767, reading divides by 32768. The byte helpers copy
 * integers in host order, so the expectations hold on a little-endian machine, the order RIFF
 * uses.
 */
#include "modelsupport/AudioFileLoader.h"
#include "modelsupport/WAVWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder and deletes it with its contents on destruction, which also happens when a
// failed ASSERT returns from the test early.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/audio-files-test.XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::uint32_t u32At(const std::string& bytes, std::size_t offset)
{
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

std::int16_t sampleAt(const std::string& bytes, std::size_t index)
{
    std::int16_t v;
    // Skips the 44-byte header, so index 1 reads bytes 46 and 47.
    std::memcpy(&v, bytes.data() + 44 + 2 * index, 2);
    return v;
}

// A RIFF/WAVE file made of the given chunks (tag, body), each padded to an even length.
std::string riff(const std::vector<std::pair<std::string, std::string>>& chunks)
{
    std::string body = "WAVE";
    for (const auto& [tag, content] : chunks) {
        body += tag;
        // The size field leaves out the padding: "abc" is recorded as 3 but takes up 4 bytes.
        const auto n = static_cast<std::uint32_t>(content.size());
        body.append(reinterpret_cast<const char*>(&n), 4);
        body += content;
        if (content.size() % 2) body.push_back('\0');
    }
    // Counts from "WAVE" onwards, without the 8 bytes of "RIFF" and the size itself.
    const auto n = static_cast<std::uint32_t>(body.size());
    return "RIFF" + std::string(reinterpret_cast<const char*>(&n), 4) + body;
}

// Body of a fmt chunk. `size` must be at least 16, where the last field ends; anything beyond
// stays zero. Mono 16-bit at 8000 Hz gives align 2 and byte rate 16000.
std::string fmtChunk(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::size_t size = 16)
{
    std::string fmt(size, '\0');
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    const std::uint32_t byteRate = rate * align;
    std::memcpy(fmt.data(), &format, 2);
    std::memcpy(fmt.data() + 2, &channels, 2);
    std::memcpy(fmt.data() + 4, &rate, 4);
    std::memcpy(fmt.data() + 8, &byteRate, 4);
    std::memcpy(fmt.data() + 12, &align, 2);
    std::memcpy(fmt.data() + 14, &bits, 2);
    return fmt;
}

std::string pcm(const std::vector<std::int16_t>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 2);
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(WAVWriterTest, WritesTheCanonicalHeaderAndClampedSamples)
{
    const std::string empty = WAVWriter::encode({}, 24000);
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(empty.substr(0, 4), "RIFF");
    EXPECT_EQ(u32At(empty, 4), 36u);
    EXPECT_EQ(empty.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(empty, 16), 16u);
    // One 32-bit read covers two 16-bit fields: the low half is the first in the file, the high
    // half the second.
    EXPECT_EQ(u32At(empty, 20), 0x00010001u);  // PCM, mono
    EXPECT_EQ(u32At(empty, 24), 24000u);
    EXPECT_EQ(u32At(empty, 28), 48000u);
    EXPECT_EQ(u32At(empty, 32), 0x00100002u);  // block align 2, 16 bits
    EXPECT_EQ(empty.substr(36, 4), "data");
    EXPECT_EQ(u32At(empty, 40), 0u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> samples{0.0f, 1.0f, -1.0f, 1.5f, -2.0f, 0.5f, nan, -0.5f};
    // Out-of-range values clamp to 1 or -1 before scaling, so -2 becomes -32767, not -32768.
    // Fractions are cut toward zero: 0.5 * 32767 = 16383.5 gives 16383. NaN is expected at the
    // positive limit.
    const std::vector<std::int16_t> expected{0, 32767, -32767, 32767, -32767, 16383, 32767, -16383};
    const std::string bytes = WAVWriter::encode(samples, 24000);
    EXPECT_EQ(bytes.size(), 44u + 2 * samples.size());
    EXPECT_EQ(u32At(bytes, 4), 36u + 2 * samples.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sampleAt(bytes, i), expected[i]) << "sample " << i;
}

TEST(WAVWriterTest, WritesReplacesAndFailsWithoutLeavingFiles)
{
    TempFolder dir;
    const fs::path file = dir / "out.wav";
    // The old file is longer than the new one, so leftovers would show in the size, which must be
    // 44 + 3 * 2 = 50.
    writeFile(file, std::string(1000, 'x'));
    ASSERT_TRUE(WAVWriter::write(std::vector<float>{0.1f, 0.2f, 0.3f}, 16000, file));
    EXPECT_EQ(fs::file_size(file), 50u);
    // A single entry means the write left no helper file beside the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);

    auto missing = WAVWriter::write(std::vector<float>{0.1f}, 16000, dir / "no-such-folder" / "out.wav");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().description.find("out.wav"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(WAVWriterTest, SpeechIsReadableByTheUserAlone)
{
    TempFolder dir;
    // With this mask an ordinarily created file would get 0644, so the 0600 below has to come from
    // the writer.
    const mode_t previous = ::umask(022);
    ASSERT_TRUE(WAVWriter::write(std::vector<float>{0.1f}, 24000, dir / "speech.wav"));
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "speech.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A FLAC file of 100 samples whose header claims 2^31 - 1 of them (8 GB of floats).
std::string flacClaimingEightGigabytes(const fs::path& path)
{
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    const std::vector<float> samples(100, 0.25f);
    sf_writef_float(file, samples.data(), 100);
    sf_close(file);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // STREAMINFO follows "fLaC" and its 4-byte block header; the 36-bit sample count starts in the
    // low nibble of its byte 13.
    const std::uint64_t claimed = (std::uint64_t{1} << 31) - 1;
    // The high nibble belongs to the bits per sample and is kept. The claimed count fits in 31
    // bits, so the low nibble becomes 0 and the next four bytes, most significant first, 7F FF FF
    // FF.
    bytes[21] = static_cast<char>((bytes[21] & 0xF0) | ((claimed >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) bytes[22 + i] = static_cast<char>((claimed >> (24 - 8 * i)) & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
}

TEST(AudioFileLoaderTest, SizesFromHeadersAreBoundedByWhatTheFileHolds)
{
    TempFolder dir;
    // Memory follows the samples the file holds, not the length its header claims.
    flacClaimingEightGigabytes(dir / "lying.flac");
    auto flac = AudioFileLoader::load(dir / "lying.flac", 16000);
    ASSERT_TRUE(flac) << flac.error().errorDescription();
    EXPECT_EQ(flac->size(), 100u);

    // 30,000 samples at 1 Hz would resample into 720 million at 24 kHz.
    ASSERT_TRUE(WAVWriter::write(std::vector<float>(30000, 0.1f), 1, dir / "one-hertz.wav"));
    auto slow = AudioFileLoader::load(dir / "one-hertz.wav", 24000);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().kind, AudioLoadError::Kind::BufferCreationFailed);
    // The same limit shows as an error from load and as an empty result from resample.
    EXPECT_TRUE(AudioFileLoader::resample(std::vector<float>(30000, 0.1f), 1, 24000).empty());
}

TEST(AudioFileLoaderTest, ReadsBackWhatTheWriterWrote)
{
    TempFolder dir;
    ASSERT_TRUE(WAVWriter::write(std::vector<float>{0.0f, 0.5f, -1.0f}, 24000, dir / "a.wav"));
    auto audio = AudioFileLoader::loadWAV(dir / "a.wav");
    ASSERT_TRUE(audio) << audio.error().errorDescription();
    EXPECT_EQ(audio->sampleRate, 24000);
    // Not an exact round trip, because the two directions use different scales: 0.5 is stored as
    // 16383 and comes back as 16383 / 32768.
    EXPECT_EQ(audio->samples, (std::vector<float>{0.0f, 16383.0f / 32768.0f, -32767.0f / 32768.0f}));
}

// One file layout and its outcome. Error and payload are compared only when `expected` is empty,
// so in the rows that load they are mere fillers.
struct WAVCase {
    const char* name;
    std::string bytes;
    std::vector<float> expected;  // empty: a failure is expected
    AudioLoadError::Kind expectedError;
    const char* expectedPayload;
};

class LoadWAVTest : public testing::TestWithParam<WAVCase> {};

TEST_P(LoadWAVTest, WalksTheChunks)
{
    const WAVCase& c = GetParam();
    TempFolder dir;
    writeFile(dir / "t.wav", c.bytes);
    auto audio = AudioFileLoader::loadWAV(dir / "t.wav");
    if (c.expected.empty()) {
        ASSERT_FALSE(audio);
        EXPECT_EQ(audio.error().kind, c.expectedError);
        EXPECT_EQ(audio.error().payload, c.expectedPayload);
    } else {
        ASSERT_TRUE(audio) << audio.error().errorDescription();
        EXPECT_EQ(audio->samples, c.expected);
        // The rate is not part of the table, so rows that should load must be built at 8000 Hz.
        EXPECT_EQ(audio->sampleRate, 8000);
    }
}

const auto kInvalid = AudioLoadError::Kind::InvalidWAVFile;
const auto kUnsupported = AudioLoadError::Kind::UnsupportedFormat;

// Samples scale by 1/32768, so 16384 reads as 0.5 and -32768 as -1. The extensible row carries tag
// 0xFFFE and puts the real format, 1 for PCM, at byte 24 of its 40-byte body. In "dataPastEnd",
// byte 40 is the low byte of the data size (12 + 8 + 16 + 4 bytes precede it), raised from 4 to
// 100. Chunk order counts too: data ahead of fmt is a failure.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LoadWAVTest,
    testing::Values(
        WAVCase{"stereoTakesLeft", riff({{"fmt ", fmtChunk(1, 2, 8000, 16)}, {"data", pcm({16384, -1, -32768, 7})}}), {0.5f, -1.0f}, kInvalid, ""},
        WAVCase{"oddChunkPadded",
                riff({{"fmt ", fmtChunk(1, 1, 8000, 16)}, {"LIST", "abc"}, {"data", pcm({16384, -16384})}}), {0.5f, -0.5f}, kInvalid, ""},
        WAVCase{"longFmtChunk", riff({{"fmt ", fmtChunk(1, 1, 8000, 16, 18)}, {"data", pcm({16384, 0})}}), {0.5f, 0.0f}, kInvalid, ""},
        WAVCase{"extensiblePcm",
                riff({{"fmt ", [] { auto f = fmtChunk(0xFFFE, 1, 8000, 16, 40); f[24] = 1; return f; }()}, {"data", pcm({-16384})}}),
                {-0.5f}, kInvalid, ""},
        WAVCase{"floatFormat", riff({{"fmt ", fmtChunk(3, 1, 8000, 16)}, {"data", pcm({1, 2})}}), {}, kUnsupported, "Not PCM format"},
        WAVCase{"eightBit", riff({{"fmt ", fmtChunk(1, 1, 8000, 8)}, {"data", pcm({1, 2})}}), {}, kUnsupported, "Not 16-bit"},
        WAVCase{"noChannels", riff({{"fmt ", fmtChunk(1, 0, 8000, 16)}, {"data", pcm({1, 2})}}), {}, kInvalid, ""},
        WAVCase{"headerOnly", riff({{"fmt ", fmtChunk(1, 1, 8000, 16)}, {"data", ""}}), {}, kInvalid, ""},
        WAVCase{"noData", riff({{"fmt ", fmtChunk(1, 1, 8000, 16)}, {"LIST", std::string(8, 'x')}}), {}, kInvalid, ""},
        WAVCase{"dataBeforeFmt", riff({{"data", pcm({1, 2})}, {"fmt ", fmtChunk(1, 1, 8000, 16)}}), {}, kInvalid, ""},
        WAVCase{"dataPastEnd",
                [] { auto b = riff({{"fmt ", fmtChunk(1, 1, 8000, 16)}, {"data", pcm({1, 2})}}); b[40] = 100; return b; }(), {}, kInvalid, ""},
        WAVCase{"notRiff", "RIFX" + riff({{"fmt ", fmtChunk(1, 1, 8000, 16)}, {"data", pcm({1, 2})}}).substr(4), {}, kInvalid, ""}),
    [](const testing::TestParamInfo<WAVCase>& info) { return std::string(info.param.name); });

TEST(AudioFileLoaderTest, ResamplesLinearly)
{
    const std::vector<float> in{0.0f, 3.0f, 6.0f, 9.0f};
    // 4 samples at 16 kHz last as long as 6 at 24 kHz, and output i reads input position i * 2/3.
    // Position 10/3 lies past the last index, 3, so the final value holds at 9.
    const std::vector<float> out = AudioFileLoader::resample(in, 16000, 24000);
    ASSERT_EQ(out.size(), 6u);
    const std::vector<float> expected{0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 9.0f};  // positions 0, 2/3, 4/3, 2, 8/3, 10/3
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-5f);
    EXPECT_TRUE(AudioFileLoader::resample(in, 0, 24000).empty());
    // 4 * 1000 / 16000 is less than one sample, so nothing is left to return.
    EXPECT_TRUE(AudioFileLoader::resample(in, 16000, 1000).empty());
}

TEST(AudioFileLoaderTest, LoadsThroughTheSystemReaderFirstChannelAndResampled)
{
    TempFolder dir;
    // Left and right alternate; the right values 1 to 4 are nonzero so that mixing the channels
    // would change the result.
    writeFile(dir / "stereo.wav", riff({{"fmt ", fmtChunk(1, 2, 48000, 16)}, {"data", pcm({16384, 1, -8192, 2, 0, 3, 32767, 4})}}));
    auto same = AudioFileLoader::load(dir / "stereo.wav", 48000);
    ASSERT_TRUE(same) << same.error().errorDescription();
    EXPECT_EQ(*same, (std::vector<float>{0.5f, -0.25f, 0.0f, 32767.0f / 32768.0f}));

    auto resampled = AudioFileLoader::load(dir / "stereo.wav", 24000);
    ASSERT_TRUE(resampled);
    EXPECT_EQ(*resampled, AudioFileLoader::resample(*same, 48000, 24000));

    writeFile(dir / "garbage.wav", "not audio at all");
    auto garbage = AudioFileLoader::load(dir / "garbage.wav", 16000);
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().kind, AudioLoadError::Kind::UnreadableFile);
    EXPECT_FALSE(AudioFileLoader::load(dir / "absent.wav", 16000));
}

}  // namespace
