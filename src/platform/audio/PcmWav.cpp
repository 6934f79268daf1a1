/*
 * Decodes a WAV held in memory by reading header fields at fixed offsets, so a file with extra
 * chunks before its samples is rejected, not searched.
 */
#include "platform/audio/PcmWav.h"

#include <QtEndian>

namespace {

constexpr int kHeaderSize = 44;
constexpr quint32 kMaxRate = 384000;

}  // namespace

std::optional<PcmWav> PcmWav::read(const QByteArray& wav)
{
    if (wav.size() < kHeaderSize || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt " || wav.mid(36, 4) != "data")
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(wav.constData());
    const quint16 format = qFromLittleEndian<quint16>(bytes + 20);
    const quint16 channels = qFromLittleEndian<quint16>(bytes + 22);
    const quint32 rate = qFromLittleEndian<quint32>(bytes + 24);
    const quint16 bits = qFromLittleEndian<quint16>(bytes + 34);
    const quint32 dataSize = qFromLittleEndian<quint32>(bytes + 40);
    // The length check above keeps the subtraction here from going negative; bytes after the
    // declared data are accepted and ignored.
    if (format != 1 || channels != 1 || bits != 16 || rate == 0 || rate > kMaxRate
        || dataSize > static_cast<quint32>(wav.size() - kHeaderSize))
        return std::nullopt;
    PcmWav pcm;
    pcm.sampleRate = static_cast<int>(rate);
    // An odd last byte is dropped: a data size of 5 gives 2 samples.
    pcm.samples.resize(dataSize / 2);
    for (std::size_t i = 0; i < pcm.samples.size(); ++i) pcm.samples[i] = qFromLittleEndian<qint16>(bytes + kHeaderSize + 2 * i);
    return pcm;
}
