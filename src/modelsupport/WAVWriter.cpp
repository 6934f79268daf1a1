/*
 * Builds a whole WAV file in memory and hands it to an atomic file write. The header fields and
 * samples go through the same append helpers, which shift out the low byte first, so the byte
 * order does not depend on the machine. write() checks the sizes before encode() narrows them to
 * 32 bits.
 */
#include "modelsupport/WAVWriter.h"

#include "base/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

void append16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void append32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::int16_t pcm16(float v)
{
    if (!(v < 1.0f)) return 32767;  // also NaN
    // For example, -0.5 gives -16383.5, stored as -16383.
    return static_cast<std::int16_t>(std::max(v, -1.0f) * 32767.0f);
}

}  // namespace

namespace WAVWriter {

std::string encode(std::span<const float> samples, int sampleRate)
{
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus the samples.
    append32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    append32(out, 16);
    append16(out, 1);  // integer PCM
    append16(out, 1);  // mono
    append32(out, static_cast<std::uint32_t>(sampleRate));
    // Bytes per second: one 2-byte sample per frame, so 48000 Hz gives 96000.
    append32(out, static_cast<std::uint32_t>(sampleRate) * 2);
    append16(out, 2);
    append16(out, 16);
    out += "data";
    append32(out, dataBytes);
    appendSamples(out, samples);
    return out;
}

void appendSamples(std::string& out, std::span<const float> samples)
{
    for (float v : samples) append16(out, static_cast<std::uint16_t>(pcm16(v)));
}

Result<void, WAVWriteError> write(std::span<const float> samples, int sampleRate, const std::filesystem::path& destination)
{
    // At kMaxSamples the RIFF size is 36 + 4294967258 = 4294967294; one sample more would wrap the
    // 32-bit field.
    if (samples.size() > kMaxSamples || sampleRate < 0)
        return unexpected(WAVWriteError{"Cannot write " + destination.filename().string() + ": too long for a WAV file"});
    // Spoken text is the user's own: readable by the user alone.
    if (auto written = AtomicFile::write(destination, encode(samples, sampleRate), AtomicFile::Access::Private); !written)
        return unexpected(WAVWriteError{"Cannot write " + written.error()});
    return {};
}

}  // namespace WAVWriter
