// The streaming pipeline on real whisper.cpp with a scripted model that says "hello world" for
// every chunk: the confirmed/pending flow, silence, the tail, finish and stop, and a recogniser
// that falls behind.
#include "dictation/TranscriptionPipeline.h"
#include "platform/log/Log.h"

#include "ScriptedEngineTestCase.h"

#include <QCoroTask>
#include <QTest>

namespace {

using Report = std::pair<QString, QString>;
using Reports = QList<Report>;

void push(TranscriptionPipeline::AudioBufferStream& stream, const std::vector<float>& samples)
{
    constexpr size_t kBuffer = 4096;  // what the capture delivers
    for (size_t at = 0; at < samples.size(); at += kBuffer)
        stream.push(std::vector<float>(samples.begin() + at, samples.begin() + std::min(samples.size(), at + kBuffer)));
}

std::vector<float> constant(double seconds, float value)
{
    return std::vector<float>(size_t(seconds * 16000), value);
}

}  // namespace

class TranscriptionPipelineTest : public ScriptedEngineTestCase {
    Q_OBJECT
private slots:
    void init()
    {
        m_pipeline = std::make_unique<TranscriptionPipeline>(m_engine);
        m_stream = std::make_shared<TranscriptionPipeline::AudioBufferStream>(500);
        m_reports.clear();
    }

    void cleanup()
    {
        QCoro::waitFor(m_pipeline->stop());
        m_pipeline.reset();
    }

    // Every chunk hears the same words: they are the previous chunk's last second again and
    // must be confirmed once, not once per chunk.
    void confirmsTheOverlapOnce()
    {
        start();
        push(*m_stream, speech(4.0));
        QTRY_COMPARE(m_reports.size(), 1);
        push(*m_stream, speech(3.0));
        QTRY_COMPARE(m_reports.size(), 2);
        push(*m_stream, speech(3.0));
        QTRY_COMPARE(m_reports.size(), 3);
        QCOMPARE(m_reports, (Reports{{"", "Hello world"}, {"Hello world", ""}, {"Hello world", ""}}));
        const TranscriptionPipeline::Finished finished = QCoro::waitFor(m_pipeline->finish());
        QCOMPARE(finished.text, QStringLiteral("Hello world"));
        QCOMPARE(finished.recording.size(), size_t(160000));
    }

    void appliesTheDictionary()
    {
        DictionaryConfig dictionary;
        DictionaryEntry entry;
        entry.from = QStringLiteral("WORLD");
        entry.to = QStringLiteral("there");
        dictionary.replacements = {entry};
        dictionary.promptTerms = {QStringLiteral("Parlanscribe")};
        Log::Capture capture;
        start(QStringLiteral("en"), dictionary);
        push(*m_stream, speech(4.0));
        QTRY_COMPARE(m_reports.size(), 1);
        QCOMPARE(m_reports.first(), (Report{"", "Hello there"}));
        QVERIFY(capture.contains(QStringLiteral("language='en' prompt='<41 characters>'")));
    }

    // A quiet tone is speech alone, silence once three of the chunk's four seconds are silent.
    void twoSilentChunksConfirmThePendingText()
    {
        start();
        push(*m_stream, speech(4.0, 0.06f));
        QTRY_COMPARE(m_reports.size(), 1);
        push(*m_stream, TestAudio::silence(3.0));
        push(*m_stream, TestAudio::silence(3.0));
        QTRY_COMPARE(m_reports.size(), 2);
        QCOMPARE(m_reports.last(), (Report{"Hello world", ""}));
        push(*m_stream, TestAudio::silence(3.0));
        const TranscriptionPipeline::Finished finished = QCoro::waitFor(m_pipeline->finish());
        QCOMPARE(m_reports.size(), 2);
        QCOMPARE(finished.text, QStringLiteral("Hello world"));
    }

    void levelAtTheThresholdIsSpeech_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("at") << TranscriptionPipeline::silenceThreshold << "Hello world";
        QTest::newRow("below") << 0.0299f << "";
    }
    void levelAtTheThresholdIsSpeech()
    {
        QFETCH(float, level);
        QFETCH(QString, text);
        start();
        push(*m_stream, constant(4.0, level));
        QCOMPARE(QCoro::waitFor(m_pipeline->finish()).text, text);
    }

    void endOfStreamRecognisesATailOfMoreThanPointThreeSeconds_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("reports");
        QTest::newRow("4800") << 4800 << 0;
        QTest::newRow("4801") << 4801 << 1;
    }
    void endOfStreamRecognisesATailOfMoreThanPointThreeSeconds()
    {
        QFETCH(int, samples);
        QFETCH(int, reports);
        start();
        push(*m_stream, speech(double(samples) / 16000.0));
        m_stream->finish();
        if (reports == 0) QTest::qWait(300);
        QTRY_COMPARE(m_reports.size(), reports);
    }

    // Stopping the capture before the first full chunk still gives the words.
    void finishRecognisesWhatNoChunkHasHeard()
    {
        start();
        push(*m_stream, speech(2.0));
        const TranscriptionPipeline::Finished finished = QCoro::waitFor(m_pipeline->finish());
        QCOMPARE(finished.text, QStringLiteral("Hello world"));
        QCOMPARE(finished.recording.size(), size_t(32000));
        QCOMPARE(m_reports, (Reports{{"", "Hello world"}, {"Hello world", ""}}));
        push(*m_stream, speech(4.0));
        QTest::qWait(100);
        QCOMPARE(m_reports.size(), 2);
    }

    void stopDropsTheChunkInFlight()
    {
        Log::Capture capture;
        start();
        push(*m_stream, speech(4.0));
        QTRY_VERIFY(capture.contains(QStringLiteral("WhisperEngine.transcribe called")));
        QCoro::waitFor(m_pipeline->stop());
        QTest::qWait(100);
        QCOMPARE(m_reports, Reports{});
        QVERIFY(!m_pipeline->isRunning());

        m_stream = std::make_shared<TranscriptionPipeline::AudioBufferStream>(500);
        start();
        QVERIFY(m_pipeline->fullRecordingBuffer().empty());
        push(*m_stream, speech(4.0));
        QTRY_COMPARE(m_reports, (Reports{{"", "Hello world"}}));
    }

    // However the pipeline is let go, its consumer must end and release the stream, also when
    // the capture never ends it; a consumer left parked on the stream is a leaked frame.
    void teardownReleasesTheStream_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("finish") << QStringLiteral("finish");
        QTest::newRow("destroy") << QStringLiteral("destroy");
    }

    void teardownReleasesTheStream()
    {
        QFETCH(QString, how);
        start();
        push(*m_stream, speech(1.0));
        const std::weak_ptr<TranscriptionPipeline::AudioBufferStream> stream = m_stream;
        m_stream.reset();
        if (how == QLatin1String("stop")) QCoro::waitFor(m_pipeline->stop());
        if (how == QLatin1String("finish")) (void)QCoro::waitFor(m_pipeline->finish());
        m_pipeline = std::make_unique<TranscriptionPipeline>(m_engine);
        QTRY_VERIFY(stream.expired());
    }

    // Thirty seconds arrive while the first chunk is being recognised: the live text skips ahead
    // to the newest four seconds (each chunk saying the words once), the recording keeps every
    // sample.
    void keepsEverySampleWhenRecognitionFallsBehind()
    {
        Log::Capture capture;
        start();
        push(*m_stream, speech(30.0));
        const TranscriptionPipeline::Finished finished = QCoro::waitFor(m_pipeline->finish());
        QCOMPARE(finished.recording.size(), size_t(480000));
        QCOMPARE(finished.text, QStringLiteral("Hello world Hello world"));
        QVERIFY(capture.contains(QStringLiteral("skipping ahead")));
    }

private:
    void start(std::optional<QString> language = std::nullopt, DictionaryConfig dictionary = {})
    {
        m_pipeline->start(m_stream, std::move(language), std::move(dictionary),
                          [this](const QString& confirmed, const QString& pending) { m_reports.append({confirmed, pending}); });
    }

    std::unique_ptr<TranscriptionPipeline> m_pipeline;
    std::shared_ptr<TranscriptionPipeline::AudioBufferStream> m_stream;
    Reports m_reports;
};

QTEST_GUILESS_MAIN(TranscriptionPipelineTest)
#include "TranscriptionPipelineTest.moc"
