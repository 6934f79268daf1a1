/*
 * Turns raw interleaved capture bytes into 16 kHz mono floats and a meter level. create() checks
 * the format and, for any other rate, sets up a resampler; convert() then decodes each frame,
 * averages its channels and passes the result through that resampler, or hands it over directly
 * when there is none. The resampler's state carries over between calls, so buffers must come in
 * capture order.
 */
#include "platform/audio/AudioConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

std::size_t bytesPerSample(AudioConverter::SampleFormat format)
{
    switch (format) {
    case AudioConverter::SampleFormat::UInt8: return 1;
    case AudioConverter::SampleFormat::Int16: return 2;
    case AudioConverter::SampleFormat::Int32: return 4;
    case AudioConverter::SampleFormat::Float: return 4;
    }
    return 4;
}

// Integers are scaled by half their range, so UInt8 values 0, 128 and 255 give -1, 0 and about
// 0.992. Wider samples are copied out with memcpy because their place in a byte buffer need not be
// aligned. Floats pass unscaled and unclamped.
float sampleAt(const std::byte* data, AudioConverter::SampleFormat format)
{
    switch (format) {
    case AudioConverter::SampleFormat::UInt8:
        return (static_cast<float>(std::to_integer<std::uint8_t>(data[0])) - 128.0f) / 128.0f;
    case AudioConverter::SampleFormat::Int16: {
        std::int16_t v;
        std::memcpy(&v, data, sizeof v);
        return static_cast<float>(v) / 32768.0f;
    }
    case AudioConverter::SampleFormat::Int32: {
        std::int32_t v;
        std::memcpy(&v, data, sizeof v);
        return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    case AudioConverter::SampleFormat::Float: {
        float v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    }
    return 0;
}

}  // namespace

AudioConverter::AudioConverter(int sampleRate, int channels, SampleFormat format)
    : m_sampleRate(sampleRate), m_channels(channels), m_format(format),
      m_bytesPerFrame(bytesPerSample(format) * static_cast<std::size_t>(channels))
{
}

AudioConverter::~AudioConverter() = default;

std::unique_ptr<AudioConverter> AudioConverter::create(int sampleRate, int channels, SampleFormat format)
{
    if (sampleRate < 1 || channels < 1) return nullptr;
    std::unique_ptr<AudioConverter> converter(new AudioConverter(sampleRate, channels, format));
    if (sampleRate != kTargetRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // One channel is enough, since convert() mixes down before it resamples.
        converter->m_resampler.reset(soxr_create(sampleRate, kTargetRate, 1, &error, &io, &quality, nullptr));
        if (error || !converter->m_resampler) return nullptr;
    }
    return converter;
}

float AudioConverter::level(std::span<const float> samples)
{
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    // An RMS of 0.2 shows as 0.3; from about 0.67 upwards the result stays at 1.
    return std::min(1.0f, 1.5f * static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size()))));
}

AudioConverter::Converted AudioConverter::convert(std::span<const std::byte> bytes)
{
    // create() refuses fewer than one channel, so the divisor is not 0. A 16-bit stereo frame
    // takes 4 bytes, so 10 bytes give 2 frames.
    const std::size_t frames = bytes.size() / m_bytesPerFrame;
    const std::size_t sampleBytes = bytesPerSample(m_format);
    std::vector<float> firstChannel(frames);
    std::vector<float> mono(m_channels == 1 ? 0 : frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::byte* frame = bytes.data() + f * m_bytesPerFrame;
        firstChannel[f] = sampleAt(frame, m_format);
        if (m_channels > 1) {
            float sum = 0;
            for (int c = 0; c < m_channels; ++c) sum += sampleAt(frame + static_cast<std::size_t>(c) * sampleBytes, m_format);
            // Channels of 0.5 and -0.1 give 0.2 here, while the level still sees the 0.5.
            mono[f] = sum / static_cast<float>(m_channels);
        }
    }
    Converted result;
    result.level = level(firstChannel);
    std::vector<float>& input = m_channels == 1 ? firstChannel : mono;
    if (!m_resampler) {
        result.samples = std::move(input);
        return result;
    }
    // Room for this buffer's share plus what the filter may still hold from earlier ones.
    const double ratio = static_cast<double>(kTargetRate) / m_sampleRate;
    // From 48 kHz, 4096 frames get 1366 + 64 = 1430 places.
    result.samples.resize(static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 64);
    std::size_t consumed = 0, produced = 0;
    soxr_error_t error = soxr_process(m_resampler.get(), input.data(), frames, &consumed, result.samples.data(),
                                      result.samples.size(), &produced);
    // Cuts off the unused room; after an error the samples are empty but the level stays.
    result.samples.resize(error ? 0 : produced);
    return result;
}
