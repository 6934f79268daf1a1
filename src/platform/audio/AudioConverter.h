#pragma once

#include "base/UniqueCPtr.h"

#include <soxr.h>

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

// Brings captured audio into the recogniser's form: 16 kHz, one channel, 32-bit float. Qt-free.
// The input is interleaved frames in the device's format; several channels are mixed down by
// averaging, and a rate other than 16 kHz is resampled with libsoxr, which keeps its filter
// state across buffers so that consecutive buffers join without clicks or drift.
// Not thread-safe: one converter serves one capture, on one thread.
class AudioConverter final {
public:
    enum class SampleFormat { UInt8, Int16, Int32, Float };
    static constexpr int kTargetRate = 16000;

    // None when the resampler cannot be made or the format is unusable (rate or channels < 1).
    static std::unique_ptr<AudioConverter> create(int sampleRate, int channels, SampleFormat format);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // True when the input already is 16 kHz mono float and passes through unchanged.
    bool isPassThrough() const { return !m_resampler && m_channels == 1 && m_format == SampleFormat::Float; }
    std::size_t bytesPerFrame() const { return m_bytesPerFrame; }

    struct Converted {
        std::vector<float> samples;  // 16 kHz mono
        float level = 0;             // of the input's first channel, before conversion
    };
    // Converts whole frames of `bytes` (a trailing partial frame is ignored).
    Converted convert(std::span<const std::byte> bytes);

    // min(1, 1.5 × root mean square): a normal speaking voice fills most of the meter.
    static float level(std::span<const float> samples);

private:
    AudioConverter(int sampleRate, int channels, SampleFormat format);

    int m_sampleRate;
    int m_channels;
    SampleFormat m_format;
    std::size_t m_bytesPerFrame;
    UniqueCPtr<soxr, soxr_delete> m_resampler;
};
