#include "modelsupport/AudioFileLoader.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Beyond this many decoded samples the buffer is refused rather than attempted (2^31 floats: 8 GB).
constexpr std::int64_t kMaxDecodedSamples = std::int64_t{1} << 31;

AudioLoadError unreadable(const std::filesystem::path& path, const std::string& reason)
{
    return {AudioLoadError::Kind::unreadableFile, path.filename().string() + ": " + reason};
}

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
    SF_INFO info{};
    SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) return unexpected(unreadable(path, sf_strerror(nullptr)));
    if (info.channels < 1 || info.samplerate < 1) return unexpected(AudioLoadError{AudioLoadError::Kind::noFloatData, {}});
    if (info.frames < 0 || info.frames > kMaxDecodedSamples / info.channels)
        return unexpected(AudioLoadError{AudioLoadError::Kind::bufferCreationFailed, {}});

    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), info.frames);
    if (read < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR) return unexpected(unreadable(path, sf_strerror(file.get())));

    std::vector<float> samples(static_cast<std::size_t>(read));
    for (sf_count_t i = 0; i < read; ++i) samples[static_cast<std::size_t>(i)] = interleaved[static_cast<std::size_t>(i * info.channels)];
    if (info.samplerate == targetRate) return samples;
    return resample(samples, info.samplerate, targetRate);
}

Result<WAVAudio, AudioLoadError> loadWAV(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return unexpected(unreadable(path, std::strerror(errno)));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return unexpected(unreadable(path, "read error"));

    const AudioLoadError invalid{AudioLoadError::Kind::invalidWAVFile, {}};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size <= 44 || std::string_view(bytes).substr(0, 4) != "RIFF" || std::string_view(bytes).substr(8, 4) != "WAVE")
        return unexpected(invalid);

    bool haveFormat = false;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    for (std::size_t offset = 12; offset + 8 <= size;) {
        const std::string_view tag(bytes.data() + offset, 4);
        const std::uint64_t chunkSize = le32(data + offset + 4);
        const std::size_t body = offset + 8;
        if (chunkSize > size - body) return unexpected(invalid);

        if (tag == "fmt ") {
            if (chunkSize < 16) return unexpected(invalid);
            std::uint16_t format = le16(data + body);
            // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format.
            if (format == 0xFFFE && chunkSize >= 40) format = le16(data + body + 24);
            channels = le16(data + body + 2);
            sampleRate = le32(data + body + 4);
            const std::uint16_t bitsPerSample = le16(data + body + 14);
            if (format != 1) return unexpected(AudioLoadError{AudioLoadError::Kind::unsupportedFormat, "Not PCM format"});
            if (channels == 0) return unexpected(invalid);
            if (bitsPerSample != 16) return unexpected(AudioLoadError{AudioLoadError::Kind::unsupportedFormat, "Not 16-bit"});
            haveFormat = true;
        } else if (tag == "data") {
            if (!haveFormat || sampleRate > static_cast<std::uint32_t>(INT32_MAX)) return unexpected(invalid);
            const std::size_t frames = chunkSize / (static_cast<std::size_t>(channels) * 2);
            WAVAudio audio;
            audio.sampleRate = static_cast<int>(sampleRate);
            audio.samples.resize(frames);
            for (std::size_t i = 0; i < frames; ++i)
                audio.samples[i] = static_cast<float>(static_cast<std::int16_t>(le16(data + body + i * channels * 2))) / 32768.0f;
            return audio;
        }
        // RIFF pads every odd-sized chunk to an even length.
        offset = body + chunkSize + (chunkSize & 1);
    }
    return unexpected(invalid);
}

std::vector<float> resample(std::span<const float> samples, int sourceRate, int targetRate)
{
    if (sourceRate <= 0 || targetRate <= 0 || samples.empty()) return {};
    const double ratio = static_cast<double>(targetRate) / sourceRate;
    const auto count = static_cast<std::int64_t>(ratio * static_cast<double>(samples.size()));
    if (count <= 0) return {};
    std::vector<float> out(static_cast<std::size_t>(count));
    const std::size_t last = samples.size() - 1;
    for (std::int64_t i = 0; i < count; ++i) {
        const double position = static_cast<double>(i) / ratio;
        const auto j = static_cast<std::size_t>(position);
        const std::size_t k = std::min(j + 1, last);
        const auto f = static_cast<float>(position - static_cast<double>(j));
        out[static_cast<std::size_t>(i)] = (1.0f - f) * samples[std::min(j, last)] + f * samples[k];
    }
    return out;
}

}  // namespace AudioFileLoader
