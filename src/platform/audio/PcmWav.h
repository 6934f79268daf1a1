#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

// The samples of an in-memory mono 16-bit PCM WAV file with the plain 44-byte header, as the
// speech service writes them for the player.
struct PcmWav {
    int sampleRate = 0;
    std::vector<qint16> samples;

    // None when the bytes are not such a file: another layout, another sample format, a rate out
    // of 1 … 384000 Hz, or a data size beyond the bytes there are.
    static std::optional<PcmWav> read(const QByteArray& wav);
};
