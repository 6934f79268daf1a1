#include "dictation/AudioEngine.h"
#include "base/L10n.h"
#include "support/MicFeeder.h"

#include <QCoroTask>
#include <QTest>

#include <cmath>
#include <numbers>

Q_DECLARE_METATYPE(AudioCapture::Options)

namespace {

constexpr int MicRate = MicFeeder::kSampleRate;

// Silence, a 440 Hz tone of amplitude 0.5, silence.
std::vector<float> toneBurst(double before, double tone, double after)
{
    const auto count = [](double seconds) { return static_cast<std::size_t>(seconds * MicRate); };
    std::vector<float> samples(count(before) + count(tone) + count(after), 0.0f);
    for (std::size_t i = 0; i < count(tone); ++i)
        samples[count(before) + i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / MicRate));
    return samples;
}

QCoro::Task<> collect(std::shared_ptr<AudioStream<AudioBuffer>> stream, std::vector<float>* samples, int* buffers, bool* ended)
{
    while (auto buffer = co_await stream->next()) {
        samples->insert(samples->end(), buffer->begin(), buffer->end());
        ++*buffers;
    }
    *ended = true;
}

QCoro::Task<> collect(std::shared_ptr<AudioStream<float>> stream, float* loudest, bool* ended)
{
    while (auto level = co_await stream->next()) *loudest = std::max(*loudest, *level);
    *ended = true;
}

}  // namespace

class AudioEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void recordsTheMicrophoneAt16kHzMono_data()
    {
        QTest::addColumn<AudioCapture::Options>("options");
        QTest::newRow("deviceFormat") << AudioCapture::Options{};
        const AudioCapture::Format format{48000, 2, AudioConverter::SampleFormat::Int16};
        QTest::newRow("resampled48kStereoInt16") << AudioCapture::Options{{}, format};
    }

    void recordsTheMicrophoneAt16kHzMono()
    {
        QFETCH(AudioCapture::Options, options);
        AudioEngine engine(options);
        std::vector<float> samples;
        int buffers = 0;
        float loudest = 0;
        bool buffersEnded = false, levelsEnded = false;
        auto bufferTask = collect(engine.audioBuffers(), &samples, &buffers, &buffersEnded);
        auto levelTask = collect(engine.audioLevels(), &loudest, &levelsEnded);

        auto started = engine.start();
        QVERIFY2(started, started ? "" : qPrintable(started.error().detail));
        // A test before this one may have left up to a pipe's worth of sound in the FIFO while
        // nobody recorded; the source hands it over at once. Only what follows is ours.
        QTest::qWait(300);
        samples.clear();
        const double toneSeconds = 0.8;
        MicFeeder mic(toneBurst(0.3, toneSeconds, 0.7));
        QVERIFY2(mic.isOpen(), "PARLANSCRIBE_TEST_MIC_FIFO must name the test microphone's FIFO");

        // 1.8 s were played; whole buffers of it arrive, the tone well inside.
        QTRY_VERIFY_WITH_TIMEOUT(samples.size() >= 24000, 15000);
        QVERIFY(!buffersEnded && !levelsEnded);
        engine.stop();
        QTRY_VERIFY(buffersEnded && levelsEnded);

        // The tone lasts as many 16 kHz samples as it was played for: the rate is right.
        const auto loud = [](float s) { return std::abs(s) > 0.1f; };
        const auto first = std::find_if(samples.begin(), samples.end(), loud);
        const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
        QVERIFY(first != samples.end());
        const auto span = static_cast<double>(std::distance(first, last.base()));
        QVERIFY2(std::abs(span - toneSeconds * MicRate) < 0.01 * toneSeconds * MicRate, qPrintable(QString::number(span)));
        // A buffer inside the tone reads 1.5 × its RMS: 1.5 × 0.5 / √2.
        QVERIFY2(std::abs(loudest - 0.53f) < 0.03f, qPrintable(QString::number(loudest)));
    }

    // The input is looked up by the sound server's link (the look-up may wait for the server):
    // one that is not there is the opening's answer.
    void missingDeviceIsNoInputDevice()
    {
        AudioCapture::Options options;
        options.deviceId = "no-such-device";
        AudioEngine engine(options);
        QVERIFY(engine.start());
        const auto opened = QCoro::waitFor(engine.opened());
        QVERIFY(!opened);
        QCOMPARE(opened.error().kind, AudioEngineError::Kind::NoInputDevice);
        QCOMPARE(opened.error().errorDescription(), L10n::text("audioError.noInputDevice"));
        QVERIFY(opened.error().errorDescription() != QLatin1String("audioError.noInputDevice"));
        // Stopping an engine that never started still ends its streams.
        engine.stop();
        QVERIFY(engine.audioBuffers()->atEnd() && engine.audioLevels()->atEnd());
    }
};

QTEST_GUILESS_MAIN(AudioEngineTest)
#include "AudioEngineTest.moc"
