/*
 * Builds small WAV files in memory and checks what PcmWav::read makes of them. Each data row pairs
 * a file with the rate and sample count expected from it, and the test function runs once per row.
 * Accepted rows are compared sample by sample, while rejected ones must yield an empty optional.
 */
#include "platform/audio/PcmWav.h"

#include <QTest>
#include <QtEndian>

namespace {

// A 44-byte WAV header with these fields, followed by `payload`.
QByteArray wavFile(quint16 format, quint16 channels, quint32 rate, quint16 bits, quint32 dataSize, const QByteArray& payload)
{
    QByteArray bytes(44, '\0');
    // Each replace below swaps equal lengths, so the array stays 44 bytes, which the fixed offsets
    // written through `at` rely on.
    auto* at = reinterpret_cast<uchar*>(bytes.data());
    bytes.replace(0, 4, "RIFF");
    qToLittleEndian<quint32>(36 + dataSize, at + 4);
    bytes.replace(8, 8, "WAVEfmt ");
    qToLittleEndian<quint32>(16, at + 16);
    qToLittleEndian<quint16>(format, at + 20);
    qToLittleEndian<quint16>(channels, at + 22);
    qToLittleEndian<quint32>(rate, at + 24);
    qToLittleEndian<quint32>(rate * channels * bits / 8, at + 28);
    qToLittleEndian<quint16>(channels * bits / 8, at + 32);
    qToLittleEndian<quint16>(bits, at + 34);
    bytes.replace(36, 4, "data");
    // Taken from the argument, not from payload.size(), so a row can declare more or less data
    // than follows the header.
    qToLittleEndian<quint32>(dataSize, at + 40);
    return bytes + payload;
}

// The explicit length keeps the zero bytes: without it the array would end after the first byte.
const QByteArray kThreeSamples("\x01\x00\xff\x7f\x00\x80", 6);  // 1, 32767, -32768

}  // namespace

class PcmWavTest : public QObject {
    Q_OBJECT
private slots:
    void readsOnlyMono16BitPcm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("rate");  // 0: rejected
        QTest::addColumn<int>("count");
        QTest::newRow("mono 16-bit") << wavFile(1, 1, 24000, 16, 6, kThreeSamples) << 24000 << 3;
        QTest::newRow("no samples") << wavFile(1, 1, 24000, 16, 0, {}) << 24000 << 0;
        // Declares 4 of the 6 payload bytes, so two samples are expected and -32768 is left out.
        QTest::newRow("trailing bytes ignored") << wavFile(1, 1, 16000, 16, 4, kThreeSamples) << 16000 << 2;
        QTest::newRow("highest rate") << wavFile(1, 1, 384000, 16, 6, kThreeSamples) << 384000 << 3;
        QTest::newRow("short header") << wavFile(1, 1, 24000, 16, 0, {}).left(43) << 0 << 0;
        QTest::newRow("not RIFF") << QByteArray("RIFX") + wavFile(1, 1, 24000, 16, 6, kThreeSamples).mid(4) << 0 << 0;
        QTest::newRow("float samples") << wavFile(3, 1, 24000, 16, 6, kThreeSamples) << 0 << 0;
        QTest::newRow("stereo") << wavFile(1, 2, 24000, 16, 6, kThreeSamples) << 0 << 0;
        QTest::newRow("8-bit") << wavFile(1, 1, 24000, 8, 6, kThreeSamples) << 0 << 0;
        QTest::newRow("rate 0") << wavFile(1, 1, 0, 16, 6, kThreeSamples) << 0 << 0;
        QTest::newRow("rate too high") << wavFile(1, 1, 384001, 16, 6, kThreeSamples) << 0 << 0;
        // Declares 8 bytes where only 6 follow.
        QTest::newRow("data beyond the bytes") << wavFile(1, 1, 24000, 16, 8, kThreeSamples) << 0 << 0;
    }

    void readsOnlyMono16BitPcm()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, rate);
        QFETCH(int, count);
        const std::optional<PcmWav> pcm = PcmWav::read(bytes);
        QCOMPARE(pcm.has_value(), rate != 0);
        if (!pcm) return;
        QCOMPARE(pcm->sampleRate, rate);
        // A mismatch ends the test here, so the loop below can't index past the samples read.
        QCOMPARE(pcm->samples.size(), std::size_t(count));
        const std::vector<qint16> expected{1, 32767, -32768};
        for (int i = 0; i < count; ++i) QCOMPARE(pcm->samples[i], expected[i]);
    }
};

QTEST_GUILESS_MAIN(PcmWavTest)
#include "PcmWavTest.moc"
