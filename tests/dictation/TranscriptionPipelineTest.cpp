// The streaming pipeline on real whisper.cpp with a scripted model that says "hello world" for
// every chunk: the confirmed/pending flow, silence, the tail, finish and stop, a recogniser that
// falls behind, and the stop's completion of what live recognition did not cover.
#include "dictation/FinalRetranscriber.h"
#include "dictation/TranscriptionPipeline.h"
#include "base/Log.h"

#include "ScriptedEngineTestCase.h"

#include <QCoroTask>
#include <cmath>
#include <QTest>

namespace {

// Recognition on a shared, loaded machine can take seconds even for the tiny model.
constexpr int kWaitMs = 60000;

using Report = std::pair<QString, QString>;
using Reports = QList<Report>;
using Gaps = QList<std::tuple<qsizetype, qsizetype, qsizetype>>;  // begin, end, text offset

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

    // Every chunk hears the same words in its first second, not where the chunk before heard them
    // (also its first second): said again, they are kept, each chunk's once.
    void sameWordsOutsideTheOverlapAreKept()
    {
        start();
        push(*m_stream, speech(4.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1, kWaitMs);
        push(*m_stream, speech(3.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 2, kWaitMs);
        push(*m_stream, speech(3.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, kWaitMs);
        QCOMPARE(m_reports, (Reports{{"", "Hello world"},
                                     {"Hello world", "Hello world"},
                                     {"Hello world Hello world", "Hello world"}}));
        const TranscriptionPipeline::Finished finished = QCoro::waitFor(m_pipeline->finish());
        QCOMPARE(finished.text, QStringLiteral("Hello world Hello world Hello world"));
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
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1, kWaitMs);
        QCOMPARE(m_reports.first(), (Report{"", "Hello there"}));
        QVERIFY(capture.contains(QStringLiteral("language='en' prompt='<41 characters>'")));
    }

    // With no language asked for, the first chunk with words detects it (here after a silent
    // start) and the later chunks and the final pass use it; the prompt stays the one of no
    // language.
    void detectedLanguageIsKeptForTheDictation()
    {
        const auto detected = QCoro::waitFor(m_engine->transcribeWithLanguage(speech(4.0), std::nullopt, std::nullopt));
        QVERIFY(detected && !detected->language.isEmpty());
        Log::Capture capture;
        start();
        push(*m_stream, TestAudio::concat({TestAudio::silence(2.5), speech(1.5)}));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1, kWaitMs);
        push(*m_stream, speech(4.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 2, kWaitMs);
        const QString called = QStringLiteral("WhisperEngine.transcribe called with language='%1' prompt='nil'");
        QCOMPARE(capture.lines().filter(called.arg(QStringLiteral("nil"))).size(), 1);
        QCOMPARE(capture.lines().filter(called.arg(detected->language)).size(), 1);
        QCOMPARE(QCoro::waitFor(m_pipeline->finish()).detectedLanguage, std::optional<QString>(detected->language));

        m_stream = std::make_shared<TranscriptionPipeline::AudioBufferStream>(500);
        start(QStringLiteral("es"));
        push(*m_stream, speech(4.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, kWaitMs);
        QCOMPARE(QCoro::waitFor(m_pipeline->finish()).detectedLanguage, std::nullopt);
    }

    // While the engine waits for the first chunk the language is detected, so a dictation shorter
    // than a chunk reaches the stop with it; a silent start leaves it to the first chunk.
    void languageIsDetectedBeforeTheFirstChunk_data()
    {
        QTest::addColumn<bool>("silentStart");
        QTest::newRow("speech") << false;
        QTest::newRow("silent start") << true;
    }
    void languageIsDetectedBeforeTheFirstChunk()
    {
        QFETCH(bool, silentStart);
        const auto detected = QCoro::waitFor(m_engine->detectLanguage(speech(2.0)));
        QVERIFY(detected && !detected->isEmpty());
        Log::Capture capture;
        start();
        push(*m_stream, silentStart ? TestAudio::silence(2.5) : speech(2.5));
        push(*m_stream, speech(1.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_pipeline->fullRecordingBuffer().size(), size_t(56000), kWaitMs);
        const TranscriptionPipeline::Finished finished = QCoro::waitFor(m_pipeline->finish());
        QCOMPARE(finished.detectedLanguage, silentStart ? std::nullopt : std::optional(*detected));
        QVERIFY(!capture.contains(QStringLiteral("WhisperEngine.transcribe called")));
    }

    // A quiet tone is speech alone, silence once three of the chunk's four seconds are silent.
    void twoSilentChunksConfirmThePendingText()
    {
        start();
        push(*m_stream, speech(4.0, 0.06f));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1, kWaitMs);
        push(*m_stream, TestAudio::silence(3.0));
        push(*m_stream, TestAudio::silence(3.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 2, kWaitMs);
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
        QCOMPARE(completed(QCoro::waitFor(m_pipeline->finish())), text);
    }

    // The settings' sensitivity moves the silence level 2 dB per tenth around the default.
    void sensitivityMapsToTheSilenceLevel_data()
    {
        QTest::addColumn<double>("sensitivity");
        QTest::addColumn<float>("threshold");
        QTest::newRow("0") << 0.0 << 0.09487f;
        QTest::newRow("0.4") << 0.4 << 0.03777f;
        QTest::newRow("0.5") << 0.5 << 0.03f;
        QTest::newRow("0.6") << 0.6 << 0.02383f;
        QTest::newRow("1") << 1.0 << 0.009487f;
        QTest::newRow("below the range") << -3.0 << 0.09487f;
        QTest::newRow("above the range") << 7.0 << 0.009487f;
        QTest::newRow("not a number") << std::nan("") << 0.03f;
    }
    void sensitivityMapsToTheSilenceLevel()
    {
        QFETCH(double, sensitivity);
        QFETCH(float, threshold);
        QVERIFY(std::abs(TranscriptionPipeline::silenceThresholdFor(sensitivity) - threshold) < 1e-5f);
    }

    // Chunks below the level are neither recognised live nor by the completion at the stop;
    // chunks above it are.
    void sensitivitySetsWhatCountsAsSilence_data()
    {
        QTest::addColumn<double>("sensitivity");
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("spoken");
        QTest::newRow("default, quiet voice") << 0.5 << 0.02f << false;
        QTest::newRow("0.6, quiet voice") << 0.6 << 0.02f << false;
        QTest::newRow("0.7, quiet voice") << 0.7 << 0.02f << true;
        QTest::newRow("high, quiet voice") << 1.0 << 0.02f << true;
        QTest::newRow("high, silence") << 1.0 << 0.0f << false;
        QTest::newRow("low, normal voice") << 0.0 << 0.06f << false;
        QTest::newRow("low, loud voice") << 0.0 << 0.1f << true;
    }
    void sensitivitySetsWhatCountsAsSilence()
    {
        QFETCH(double, sensitivity);
        QFETCH(float, level);
        QFETCH(bool, spoken);
        Log::Capture capture;
        m_pipeline->start(m_stream, std::nullopt, {},
                          [this](const QString& confirmed, const QString& pending) { m_reports.append({confirmed, pending}); },
                          TranscriptionPipeline::silenceThresholdFor(sensitivity));
        push(*m_stream, constant(4.0, level));
        if (spoken) {
            QTRY_COMPARE_WITH_TIMEOUT(m_reports, (Reports{{"", "Hello world"}}), kWaitMs);
        } else {
            QTRY_VERIFY(capture.contains(QStringLiteral("Skipping chunk")));
            QVERIFY(!capture.contains(QStringLiteral("WhisperEngine.transcribe called")));
        }
        QCOMPARE(completed(QCoro::waitFor(m_pipeline->finish())), spoken ? QStringLiteral("Hello world") : QString());
        QCOMPARE(capture.contains(QStringLiteral("WhisperEngine.transcribe called")), spoken);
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
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), reports, kWaitMs);
    }

    // Stopping before the first full chunk hands the samples over as a gap, recognised by the
    // completion; nothing is reported after the finish.
    void finishHandsOverWhatNoChunkHasHeard()
    {
        start();
        push(*m_stream, speech(2.0));
        TranscriptionPipeline::Finished finished = QCoro::waitFor(m_pipeline->finish());
        QCOMPARE(finished.text, QString());
        QCOMPARE(finished.recording.size(), size_t(32000));
        QCOMPARE(gaps(finished), (Gaps{{0, 32000, 0}}));
        QCOMPARE(completed(std::move(finished)), QStringLiteral("Hello world"));
        push(*m_stream, speech(4.0));
        QTest::qWait(100);
        QCOMPARE(m_reports, Reports{});
    }

    // Whether the last chunk is still being recognised at the stop (then it is aborted) or not,
    // what it and the tail heard ends as one gap after the text so far.
    void finishLeavesTheLastSecondsToTheCompletion()
    {
        start();
        push(*m_stream, speech(4.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1, kWaitMs);
        push(*m_stream, speech(3.0));
        push(*m_stream, speech(1.0));
        TranscriptionPipeline::Finished finished = QCoro::waitFor(m_pipeline->finish());
        QCOMPARE(finished.text, QStringLiteral("Hello world"));
        QCOMPARE(finished.gaps.size(), size_t(1));
        QCOMPARE(finished.gaps.back().end, qsizetype(128000));
        QCOMPARE(finished.gaps.back().textOffset, qsizetype(11));
        QCOMPARE(completed(std::move(finished)), QStringLiteral("Hello world Hello world"));
    }

    void stopDropsTheChunkInFlight()
    {
        // An encoder slow enough that the chunk is surely still running when the stop comes.
        auto slow = scriptedEngine(m_dir, {" hello", " world"}, [](WhisperModelSpec& spec) {
            spec.nAudioState = spec.nTextState = 512;
            spec.nAudioHead = spec.nTextHead = 8;
            spec.nAudioLayer = 12;
        });
        QVERIFY(slow);
        m_pipeline = std::make_unique<TranscriptionPipeline>(slow);
        Log::Capture capture;
        start(QStringLiteral("en"));
        push(*m_stream, speech(4.0));
        QTRY_VERIFY_WITH_TIMEOUT(capture.contains(QStringLiteral("WhisperEngine.transcribe called")), kWaitMs);
        QCoro::waitFor(m_pipeline->stop());
        QTest::qWait(100);
        QCOMPARE(m_reports, Reports{});
        QVERIFY(!m_pipeline->isRunning());

        m_stream = std::make_shared<TranscriptionPipeline::AudioBufferStream>(500);
        start();
        QVERIFY(m_pipeline->fullRecordingBuffer().empty());
        push(*m_stream, speech(4.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports, (Reports{{"", "Hello world"}}), kWaitMs);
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

    // Audio arriving faster than the engine recognises it: thirty seconds come while the first
    // chunk is recognised. The live text skips ahead to the newest four seconds (each chunk
    // saying the words once); the skipped stretch is a gap between the two chunks' words, and
    // the completion puts its words there, so the final text misses nothing.
    void skippedStretchesAreRecognisedAtTheStop()
    {
        Log::Capture capture;
        start(QStringLiteral("en"));  // no language detection ahead of the first chunk
        push(*m_stream, speech(30.0));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, kWaitMs);
        QVERIFY(capture.contains(QStringLiteral("skipping ahead")));
        TranscriptionPipeline::Finished finished = QCoro::waitFor(m_pipeline->finish());
        QCOMPARE(finished.recording.size(), size_t(480000));
        QCOMPARE(finished.text, QStringLiteral("Hello world Hello world"));
        QCOMPARE(gaps(finished), (Gaps{{65536, 416000, 11}}));  // the first chunk ends with its 16th buffer
        QCOMPARE(completed(std::move(finished)), QStringLiteral("Hello world Hello world Hello world"));
    }

    // Each gap's words go to its own place in the text; silent gaps and those of 0.3 s or less
    // are left out, as live recognition leaves out such chunks.
    void completionPutsEachStretchWhereItWasSaid()
    {
        TranscriptionPipeline::Finished live;
        live.text = QStringLiteral("Alpha beta");
        live.recording = TestAudio::concat({speech(0.3), speech(2.0), TestAudio::silence(2.0)});
        live.gaps = {{0, 4800, 0}, {4800, 36800, 5}, {36800, 68800, 10}};
        QCOMPARE(completed(std::move(live)), QStringLiteral("Alpha Hello world beta"));
    }

private:
    void start(std::optional<QString> language = std::nullopt, DictionaryConfig dictionary = {})
    {
        m_pipeline->start(m_stream, std::move(language), std::move(dictionary),
                          [this](const QString& confirmed, const QString& pending) { m_reports.append({confirmed, pending}); });
    }

    // The final text the stop makes without a final pass: the live text with its gaps recognised.
    QString completed(TranscriptionPipeline::Finished finished)
    {
        FinalRetranscriber completion;
        auto text = QCoro::waitFor(completion.completeLiveText(std::move(finished), std::nullopt, {}, m_engine));
        return text ? *text : QStringLiteral("<failed>");
    }

    static Gaps gaps(const TranscriptionPipeline::Finished& finished)
    {
        Gaps result;
        for (const TranscriptionPipeline::Gap& gap : finished.gaps) result.append({gap.begin, gap.end, gap.textOffset});
        return result;
    }

    std::unique_ptr<TranscriptionPipeline> m_pipeline;
    std::shared_ptr<TranscriptionPipeline::AudioBufferStream> m_stream;
    Reports m_reports;
};

QTEST_GUILESS_MAIN(TranscriptionPipelineTest)
#include "TranscriptionPipelineTest.moc"
