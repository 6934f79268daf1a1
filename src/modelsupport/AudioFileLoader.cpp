/*
 * Turns audio files into one channel of float samples by two separate routes. load() lets
 * libsndfile decode the file block by block, keeps the first channel and passes it through
 * resample() when the file's rate differs from the wanted one. loadWAV() takes the whole file into
 * memory and walks its RIFF chunks by hand, leaving the rate as it is. Both reach the file through
 * RegularFile and report a failure as an AudioLoadError in the result.
 */
#include "modelsupport/AudioFileLoader.h"

#include "base/RegularFileOpen.h"
#include "base/UniqueCPtr.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <string_view>

namespace {

using SndfilePtr = UniqueCPtr<SNDFILE, sf_close>;

// Frames decoded per read: memory grows only with what the file really holds, never with the
// length its header claims.
constexpr sf_count_t kFramesPerRead = 65536;

// The message holds the file name without its folder: "/a/b.wav" appears as "b.wav: reason".
AudioLoadError unreadable(const std::filesystem::path& path, const std::string& reason)
{
    return {AudioLoadError::Kind::UnreadableFile, path.filename().string() + ": " + reason};
}

// Assembled byte by byte, so neither the host's byte order nor the alignment of `p` matters; four
// readable bytes are required. The bytes 10 01 00 00 (hex) give 0x110 = 272.
std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16)
           | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

namespace AudioFileLoader {

Result<std::vector<float>, AudioLoadError> load(const std::filesystem::path& path, int targetRate)
{
    // Not blocking on a FIFO in the file's place; the library closes the descriptor.
    Result<FileDescriptor, RegularFile::OpenError> opened = RegularFile::open(path, O_RDONLY);
    if (!opened) return unexpected(unreadable(path, opened.error().reason()));
    SF_INFO info{};
    const int fd = opened->get();
    // SF_TRUE hands the descriptor to the library, which closes it in sf_close.
    SndfilePtr file(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
    // Without a handle, sf_strerror(nullptr) gives the reason of the failed open.
    if (!file) return unexpected(unreadable(path, sf_strerror(nullptr)));
    // From here `file` closes the descriptor; if `opened` kept it too, it would be closed twice.
    opened->release();
    if (info.channels < 1 || info.samplerate < 1) return unexpected(AudioLoadError{AudioLoadError::Kind::NoFloatData, {}});
    // Bounds the block below: 65536 frames of 4096 channels are 2^28 floats, already 1 GiB.
    if (info.channels > 4096) return unexpected(AudioLoadError{AudioLoadError::Kind::BufferCreationFailed, {}});

    std::vector<float> block(static_cast<std::size_t>(kFramesPerRead * info.channels));
    std::vector<float> samples;
    for (;;) {
        const sf_count_t read = sf_readf_float(file.get(), block.data(), kFramesPerRead);
        // The error state is checked besides the count, so a decoding error after part of a block
        // fails the load instead of passing as a shorter file.
        if (read < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR) return unexpected(unreadable(path, sf_strerror(file.get())));
        if (read == 0) break;
        // Checked before the block is appended, so `samples` never grows past the limit.
        if (samples.size() + static_cast<std::size_t>(read) > kMaxSamples)
            return unexpected(AudioLoadError{AudioLoadError::Kind::BufferCreationFailed, {}});
        // Frames are interleaved, so frame i starts at i * channels: with two channels this picks
        // elements 0, 2, 4 and so on.
        for (sf_count_t i = 0; i < read; ++i) samples.push_back(block[static_cast<std::size_t>(i * info.channels)]);
    }
    if (info.samplerate == targetRate) return samples;
    // A tiny file at a rate of a few hertz would otherwise resample into gigabytes.
    if (targetRate < 1 || resampledLength(samples.size(), info.samplerate, targetRate) > kMaxSamples)
        return unexpected(AudioLoadError{AudioLoadError::Kind::BufferCreationFailed, {}});
    return resample(samples, info.samplerate, targetRate);
}

// Returns at the first data chunk, so a fmt chunk must come before it and whatever follows it is
// not looked at. Chunks with other tags are skipped by their size.
Result<WAVAudio, AudioLoadError> loadWAV(const std::filesystem::path& path)
{
    const Result<std::string, RegularFile::OpenError> read = RegularFile::readAll(path);
    if (!read) return unexpected(unreadable(path, read.error().reason()));
    const std::string& bytes = *read;

    const AudioLoadError invalid{AudioLoadError::Kind::InvalidWAVFile, {}};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // 44 bytes are the smallest usual header: 12 for RIFF, 8 + 16 for fmt and 8 for the data
    // chunk's own header. A file with nothing beyond that is refused.
    if (size <= 44 || std::string_view(bytes).substr(0, 4) != "RIFF" || std::string_view(bytes).substr(8, 4) != "WAVE")
        return unexpected(invalid);

    bool haveFormat = false;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    for (std::size_t offset = 12; offset + 8 <= size;) {
        const std::string_view tag(bytes.data() + offset, 4);
        const std::uint64_t chunkSize = le32(data + offset + 4);
        const std::size_t body = offset + 8;
        // Compared with the bytes left, which cannot go below zero since offset + 8 <= size. The
        // reads inside a chunk's body rely on this check.
        if (chunkSize > size - body) return unexpected(invalid);

        if (tag == "fmt ") {
            // The fields read below end at byte 15 of the body.
            if (chunkSize < 16) return unexpected(invalid);
            std::uint16_t format = le16(data + body);
            // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format.
            if (format == 0xFFFE && chunkSize >= 40) format = le16(data + body + 24);
            channels = le16(data + body + 2);
            sampleRate = le32(data + body + 4);
            const std::uint16_t bitsPerSample = le16(data + body + 14);
            if (format != 1) return unexpected(AudioLoadError{AudioLoadError::Kind::UnsupportedFormat, "Not PCM format"});
            // The frame count of the data chunk divides by this value.
            if (channels == 0) return unexpected(invalid);
            if (bitsPerSample != 16) return unexpected(AudioLoadError{AudioLoadError::Kind::UnsupportedFormat, "Not 16-bit"});
            haveFormat = true;
        } else if (tag == "data") {
            if (!haveFormat || sampleRate > static_cast<std::uint32_t>(INT32_MAX)) return unexpected(invalid);
            // The division drops an incomplete last frame: 10 bytes of stereo hold 10 / 4 = 2
            // frames.
            const std::size_t frames = chunkSize / (static_cast<std::size_t>(channels) * 2);
            WAVAudio audio;
            audio.sampleRate = static_cast<int>(sampleRate);
            audio.samples.resize(frames);
            // Reads the first channel of each frame. The cast to a signed value comes before the
            // scaling: 0x8000 is -32768 and becomes -1.0, while 0x7FFF becomes just under 1.0.
            for (std::size_t i = 0; i < frames; ++i)
                audio.samples[i] = static_cast<float>(static_cast<std::int16_t>(le16(data + body + i * channels * 2))) / 32768.0f;
            return audio;
        }
        // RIFF pads every odd-sized chunk to an even length.
        offset = body + chunkSize + (chunkSize & 1);
    }
    return unexpected(invalid);
}

std::size_t resampledLength(std::size_t count, int sourceRate, int targetRate)
{
    if (sourceRate <= 0 || targetRate <= 0) return 0;
    const double length = static_cast<double>(targetRate) / sourceRate * static_cast<double>(count);
    // Compared while still a double, because converting a value too large for size_t is undefined.
    // The result kMaxSamples + 1 is what callers recognise as too long. 100 samples from 44100 to
    // 16000 Hz give 36.28, cut to 36.
    return length >= static_cast<double>(kMaxSamples) ? kMaxSamples + 1 : static_cast<std::size_t>(length);
}

std::vector<float> resample(std::span<const float> samples, int sourceRate, int targetRate)
{
    if (sourceRate <= 0 || targetRate <= 0 || samples.empty()) return {};
    const std::size_t count = resampledLength(samples.size(), sourceRate, targetRate);
    if (count == 0 || count > kMaxSamples) return {};
    const double ratio = static_cast<double>(targetRate) / sourceRate;
    std::vector<float> out(count);
    const std::size_t last = samples.size() - 1;
    // Each output index is mapped back to a position in the source and blended from its two
    // neighbours. {0, 1} from 1 Hz to 2 Hz has the positions 0, 0.5, 1 and 1.5 and gives {0, 0.5,
    // 1, 1}: past the last sample both neighbours are clamped to it, so its value is held.
    for (std::size_t i = 0; i < count; ++i) {
        const double position = static_cast<double>(i) / ratio;
        const auto j = static_cast<std::size_t>(position);
        const std::size_t k = std::min(j + 1, last);
        const auto f = static_cast<float>(position - static_cast<double>(j));
        out[i] = (1.0f - f) * samples[std::min(j, last)] + f * samples[k];
    }
    return out;
}

}  // namespace AudioFileLoader
