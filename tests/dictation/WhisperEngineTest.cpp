// The recognition engine on real whisper.cpp with scripted models: exact texts and segment times,
// the filters, abort, shared models, load failures and the estimate of a run's cost.
#include "dictation/TranscriptText.h"
#include "dictation/WhisperEngine.h"
#include "base/Log.h"

#include "ScriptedEngineTestCase.h"
#include "support/StallingShare.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <whisper.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <thread>

namespace {

using Segments = QList<TranscriptionSegment>;

WhisperTranscript transcribeSegments(WhisperEngine& engine, std::vector<float> samples,
                                     std::optional<QString> language = std::nullopt,
                                     std::optional<QString> prompt = std::nullopt)
{
    auto result = QCoro::waitFor(engine.transcribeWithSegments(std::move(samples), std::move(language), std::move(prompt)));
    if (!result) qWarning("recognition failed: %s", qPrintable(result.error().errorDescription()));
    return result ? *result : WhisperTranscript{QStringLiteral("<failed>"), {}, {}};
}

Result<QString, WhisperError> transcribe(WhisperEngine& engine, std::vector<float> samples,
                                         std::optional<QString> language = std::nullopt, CancelFlag cancel = {})
{
    return QCoro::waitFor(engine.transcribe(std::move(samples), std::move(language), std::nullopt,
                                            WhisperEngine::AudioContext::Full, std::move(cancel)));
}

// Raises `cancel` from another thread a moment from now, while the recognition it stops runs (make
// its samples first); the thread is joined when the result goes.
std::jthread raisedSoon(CancelFlag cancel)
{
    return std::jthread([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel.cancel();
    });
}

}  // namespace

Q_DECLARE_METATYPE(Segments)
Q_DECLARE_METATYPE(WhisperError::Kind)

class WhisperEngineTest : public ScriptedEngineTestCase {
    Q_OBJECT
private slots:
    void givesTheScriptedWords_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<std::optional<QString>>("prompt");
        QTest::newRow("detected") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("english with prompt") << std::optional<QString>("en")
                                             << std::optional<QString>("Hello, this is English text. Parlanscribe");
        QTest::newRow("russian with prompt") << std::optional<QString>("ru")
                                             << std::optional<QString>("Привет, это русский текст.");
        QTest::newRow("spanish") << std::optional<QString>("es") << std::optional<QString>();
    }
    void givesTheScriptedWords()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(std::optional<QString>, prompt);
        const WhisperTranscript transcript = transcribeSegments(*m_engine, speech(1.0), language, prompt);
        QCOMPARE(transcript.text, QStringLiteral("hello world"));
        QCOMPARE(transcript.segments, (Segments{{QStringLiteral("hello world"), 0.0, 1.0}}));
        const auto text = QCoro::waitFor(m_engine->transcribe(speech(1.0), language, prompt));
        QVERIFY(text);
        QCOMPARE(*text, transcript.text);
        // The language recognised in: the one asked for, or the one detected; the same detected
        // after a run of another context (detection sees the input as the run does).
        const auto fitted = QCoro::waitFor(
            m_engine->transcribeWithLanguage(speech(1.0), language, prompt, WhisperEngine::AudioContext::Fitted));
        QVERIFY(fitted);
        QCOMPARE(fitted->text, transcript.text);
        QVERIFY(fitted->segments.isEmpty());
        QCOMPARE(fitted->language, language.value_or(transcript.language));
        QVERIFY(!transcript.language.isEmpty());
    }

    void segmentTimesAreCentisecondsOverHundred()
    {
        auto engine = scriptedEngine(m_dir, {" one", " two", " three", " four", " five", " six"}, [](WhisperModelSpec& spec) {
            spec.wordsPerSegment = 2;
            spec.segmentSeconds = 1.5;
        });
        QVERIFY(engine);
        const WhisperTranscript transcript = transcribeSegments(*engine, speech(5.0));
        QCOMPARE(transcript.segments, (Segments{{"one two", 0.0, 1.5}, {"three four", 1.52, 3.0}, {"five six", 3.02, 4.5}}));
        QCOMPARE(transcript.text, QStringLiteral("one two three four five six"));
        const auto text = transcribe(*engine, speech(5.0));
        QVERIFY(text);
        QCOMPARE(*text, transcript.text);
        // Each segment's words, with times in order inside the segment.
        for (const TranscriptionSegment& segment : transcript.segments) {
            QStringList words;
            double last = segment.startTime;
            for (const TranscriptionWord& word : segment.words) {
                words.append(word.text);
                QVERIFY(word.startTime >= last && word.endTime >= word.startTime && word.endTime <= segment.endTime);
                last = word.startTime;
            }
            QCOMPARE(words.join(' '), segment.text);
        }
    }

    // The encoder positions a fitted recognition uses: the input's 50 a second, at least 64 (0
    // would be the full window), never more than the full window's 1500.
    void fittedContextCoversTheInput_data()
    {
        QTest::addColumn<qsizetype>("samples");
        QTest::addColumn<int>("positions");
        QTest::newRow("nothing") << qsizetype(0) << 64;
        QTest::newRow("1 s") << qsizetype(16000) << 64;
        QTest::newRow("live chunk, 4 s") << qsizetype(64000) << 200;
        QTest::newRow("one sample more") << qsizetype(64001) << 201;
        QTest::newRow("10 s") << qsizetype(160000) << 500;
        QTest::newRow("29.99 s") << qsizetype(479680) << 1499;
        QTest::newRow("30 s") << qsizetype(480000) << 1500;
        QTest::newRow("longer") << qsizetype(960000) << 1500;
    }
    void fittedContextCoversTheInput()
    {
        QFETCH(qsizetype, samples);
        QFETCH(int, positions);
        QCOMPARE(WhisperEngine::fittedAudioContext(size_t(samples)), positions);
    }

    // A fitted context changes the cost, not what is recognised: the scripted segments come out
    // alike, also where the script runs past the input's end.
    void fittedContextGivesTheSameWords()
    {
        auto engine = scriptedEngine(m_dir, {" one", " two", " three", " four", " five", " six"}, [](WhisperModelSpec& spec) {
            spec.wordsPerSegment = 2;
            spec.segmentSeconds = 1.5;
        });
        QVERIFY(engine);
        for (double seconds : {1.0, 4.0, 8.0}) {
            const auto full = QCoro::waitFor(engine->transcribe(speech(seconds), QStringLiteral("en"), std::nullopt));
            const auto fitted = QCoro::waitFor(engine->transcribe(speech(seconds), QStringLiteral("en"), std::nullopt,
                                                                  WhisperEngine::AudioContext::Fitted));
            QVERIFY(full && fitted);
            QVERIFY(!full->isEmpty());
            QCOMPARE(*fitted, *full);
        }
    }

    // The full text is filtered; segment texts are not.
    void filtersTheFullText_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segment");
        QTest::newRow("repeated words") << QStringList{" the", " The", " THE", " end"} << "the The end" << "the The THE end";
        QTest::newRow("hallucinated phrase") << QStringList{" Субтитры"} << "" << "Субтитры";
        QTest::newRow("two-word phrase") << QStringList{" Спасибо.", " Редактор", " субтитров"} << "Спасибо."
                                         << "Спасибо. Редактор субтитров";
    }
    void filtersTheFullText()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, text);
        QFETCH(QString, segment);
        std::vector<std::string> script;
        for (const QString& word : words) script.push_back(word.toStdString());
        auto engine = scriptedEngine(m_dir, script);
        QVERIFY(engine);
        const WhisperTranscript transcript = transcribeSegments(*engine, speech(1.0));
        QCOMPARE(transcript.text, text);
        QCOMPARE(transcript.segments, (Segments{{segment, 0.0, 1.0}}));
    }

    void dropsSegmentsWithoutSpeech_data()
    {
        QTest::addColumn<double>("noSpeech");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("segments");
        QTest::newRow("likely speech") << 0.2 << "hello" << 1;
        QTest::newRow("likely silence") << 0.9 << "" << 0;
    }
    void dropsSegmentsWithoutSpeech()
    {
        QFETCH(double, noSpeech);
        QFETCH(QString, text);
        QFETCH(int, segments);
        auto engine = scriptedEngine(m_dir, {" hello"}, [noSpeech](WhisperModelSpec& spec) { spec.noSpeechProbability = noSpeech; });
        QVERIFY(engine);
        // whisper.cpp measures it while detecting the language.
        const WhisperTranscript transcript = transcribeSegments(*engine, speech(1.0));
        QCOMPARE(transcript.text, text);
        QCOMPARE(transcript.segments.size(), segments);
    }

    // whisper.cpp measures the no-speech probability only while it detects the language: a run
    // given its language reads it from a row of logits that its decoding never writes, left by
    // the state's previous decoding, or zeros in a state that never decoded (the first final pass
    // after a load when every live chunk was cut before decoding, or when none ran). Such a run
    // keeps its words, the first one too. The scripted model is as wide as the published one's
    // 1280 beyond 680 (one layer each): its logits of about 4·√width read zeros as an infinite
    // probability, where a narrower one's read them as about 1/vocabulary.
    void runGivenItsLanguageKeepsItsWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("detected") << QString();
        QTest::newRow("given") << QStringLiteral("en");
    }
    void runGivenItsLanguageKeepsItsWords()
    {
        QFETCH(QString, language);
        const auto engine = scriptedEngine(m_dir, {" hello", " world"}, [](WhisperModelSpec& spec) {
            spec.nAudioState = spec.nTextState = 768;
            spec.nAudioHead = spec.nTextHead = 12;
            spec.nAudioLayer = 1;
        });
        QVERIFY(engine);
        const std::optional<QString> given = language.isEmpty() ? std::nullopt : std::optional(language);
        for (int run = 1; run <= 2; ++run) {
            const WhisperTranscript transcript = transcribeSegments(*engine, speech(3.0), given);
            QVERIFY2(transcript.text == QLatin1String("hello world"),
                     qPrintable(QStringLiteral("run %1: '%2'").arg(run).arg(transcript.text)));
        }
    }

    // whisper.cpp would decode the previous run's audio for no samples, and fails to detect the
    // language of a single one: both are simply no speech.
    void tooLittleAudioIsNoSpeech()
    {
        QVERIFY(transcribe(*m_engine, speech(1.0)));
        for (size_t count : {size_t(0), size_t(1), size_t(1599)}) {
            const auto text = transcribe(*m_engine, std::vector<float>(count, 0.2f));
            QVERIFY2(text, qPrintable(QString::number(count)));
            QCOMPARE(*text, QString());
        }
    }

    void abortEndsARunningRecognition()
    {
        std::vector<float> samples = speech(300.0);
        const CancelFlag cancel;
        const std::jthread stopper = raisedSoon(cancel);
        const auto result = transcribe(*m_engine, std::move(samples), std::nullopt, cancel);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, WhisperError::Kind::Aborted);
        QCOMPARE(result.error().errorDescription(), QStringLiteral("Транскрипция отменена"));
    }

    // Our own stop (a dictation ending during a live chunk) is no failure: whisper.cpp's report of
    // the aborted run reaches the log as information, marked as ours.
    void abortIsNoErrorInTheLog()
    {
        QString reported;
        // An abort that lands before whisper.cpp starts ends the call without any report.
        for (int attempt = 0; attempt < 10 && reported.isEmpty(); ++attempt) {
            Log::Capture capture;
            std::vector<float> samples = speech(300.0);
            const CancelFlag cancel;
            const std::jthread stopper = raisedSoon(cancel);
            const auto result = transcribe(*m_engine, std::move(samples), QStringLiteral("en"), cancel);
            QVERIFY(!result && result.error().kind == WhisperError::Kind::Aborted);
            for (const QString& line : capture.lines())
                if (line.contains(QStringLiteral("failed to"))) reported = line;
        }
        QVERIFY2(!reported.isEmpty(), "no abort landed inside whisper.cpp");
        QVERIFY2(reported.startsWith(QStringLiteral("com.parlanscribe.whisper: Stopped on request: ")), qPrintable(reported));
    }

    // whisper.cpp must consult the abort inside its encoder and decoder graphs, not only once each
    // has run: one encoder graph of a large model takes seconds on a CPU, and Skip, a stop or a
    // quit would wait for all of it. Counted from the encoder's start to the first token's logits
    // (the convolution, encoder, cross and first decoder graphs): one look per compute node there,
    // two (one after the encoder, one after the decoder) without. A language detected inside the
    // run is counted before the encoder's start: its encoder and decoder graphs look too.
    void abortIsConsultedInsideTheGraphs_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::newRow("language given") << QByteArray("en");
        QTest::newRow("language detected") << QByteArray("auto");
    }

    void abortIsConsultedInsideTheGraphs()
    {
        QFETCH(QByteArray, language);
        std::unique_ptr<whisper_context, decltype(&whisper_free)> context(
            whisper_init_from_file_with_params(qPrintable(m_engine->modelPath()), whisper_context_default_params()),
            &whisper_free);
        QVERIFY(context);
        enum class Phase { BeforeEncoder, Encoding, Decoded };
        struct Looks {
            Phase phase = Phase::BeforeEncoder;
            int beforeEncoder = 0;
            int encoding = 0;
        } looks;
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.n_threads = 2;
        params.language = language.constData();
        params.print_progress = false;
        params.encoder_begin_callback = [](whisper_context*, whisper_state*, void* data) {
            static_cast<Looks*>(data)->phase = Phase::Encoding;
            return true;
        };
        params.encoder_begin_callback_user_data = &looks;
        params.logits_filter_callback = [](whisper_context*, whisper_state*, const whisper_token_data*, int, float*,
                                           void* data) { static_cast<Looks*>(data)->phase = Phase::Decoded; };
        params.logits_filter_callback_user_data = &looks;
        params.abort_callback = [](void* data) {
            auto* l = static_cast<Looks*>(data);
            if (l->phase == Phase::BeforeEncoder) ++l->beforeEncoder;
            else if (l->phase == Phase::Encoding) ++l->encoding;
            return false;
        };
        params.abort_callback_user_data = &looks;
        const std::vector<float> samples = speech(2.0);
        QCOMPARE(whisper_full(context.get(), params, samples.data(), int(samples.size())), 0);
        QCOMPARE(looks.phase, Phase::Decoded);
        QVERIFY2(looks.encoding >= 20, qPrintable(QStringLiteral("%1 looks in the encoder").arg(looks.encoding)));
        if (language == "auto")
            QVERIFY2(looks.beforeEncoder >= 20,
                     qPrintable(QStringLiteral("%1 looks in the detection").arg(looks.beforeEncoder)));
    }

    // A stop ends its own run, running or still waiting for its turn, and no other: one
    // dictation's Skip or a cleared file never ends the recognition another owner waits for.
    void stopEndsOnlyItsOwnRun()
    {
        const auto run = [&](double seconds, const CancelFlag& cancel) {
            return m_engine->transcribe(speech(seconds), std::nullopt, std::nullopt, WhisperEngine::AudioContext::Full, cancel);
        };
        const CancelFlag runningStop, waitingStop, otherStop;
        auto running = run(300.0, runningStop);
        auto other = run(1.0, otherStop);
        auto waiting = run(1.0, waitingStop);
        runningStop.cancel();
        waitingStop.cancel();
        const auto runningResult = QCoro::waitFor(running);
        const auto otherResult = QCoro::waitFor(other);
        const auto waitingResult = QCoro::waitFor(waiting);
        QVERIFY(!runningResult && runningResult.error().kind == WhisperError::Kind::Aborted);
        QVERIFY(!waitingResult && waitingResult.error().kind == WhisperError::Kind::Aborted);
        QVERIFY2(otherResult, qPrintable(otherResult ? QString() : otherResult.error().errorDescription()));
        QCOMPARE(*otherResult, QStringLiteral("hello world"));
    }

    // An owner going away ends every run asked for before it, whoever asked; later runs go on.
    void leavingOwnerEndsEveryEarlierRun()
    {
        auto running = m_engine->transcribe(speech(300.0), std::nullopt, std::nullopt);
        auto waiting = m_engine->transcribe(speech(1.0), std::nullopt, std::nullopt);
        m_engine->abortAndWait();
        auto later = m_engine->transcribe(speech(1.0), std::nullopt, std::nullopt);
        const auto runningResult = QCoro::waitFor(running);
        const auto waitingResult = QCoro::waitFor(waiting);
        const auto laterResult = QCoro::waitFor(later);
        QVERIFY(!runningResult && runningResult.error().kind == WhisperError::Kind::Aborted);
        QVERIFY(!waitingResult && waitingResult.error().kind == WhisperError::Kind::Aborted);
        QVERIFY(laterResult);
        QCOMPARE(*laterResult, QStringLiteral("hello world"));
    }

    // The progress of one run comes on the caller's thread, rising and below 1 while the run goes
    // on; 1 comes with the text, not with a failure, and nothing comes once the call has returned.
    void progressEndsWithTheRun_data()
    {
        QTest::addColumn<bool>("aborted");
        QTest::newRow("given its text") << false;
        QTest::newRow("aborted") << true;
    }
    void progressEndsWithTheRun()
    {
        QFETCH(bool, aborted);
        QList<double> reported;
        WhisperEngine::ProgressHandler onProgress = [&](double fraction) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            reported.append(fraction);
        };
        const CancelFlag cancel;
        auto run = m_engine->transcribeWithSegments(speech(300.0), QStringLiteral("en"), std::nullopt,
                                                    WhisperEngine::AudioContext::Full, std::move(onProgress), cancel);
        std::jthread stopper;
        if (aborted) stopper = raisedSoon(cancel);
        const auto result = QCoro::waitFor(run);
        QCOMPARE(bool(result), !aborted);
        const qsizetype count = reported.size();
        QTest::qWait(3 * int(WhisperEngine::kProgressTick.count()));
        QCOMPARE(reported.size(), count);
        QVERIFY(std::is_sorted(reported.begin(), reported.end()));
        const qsizetype running = aborted ? count : count - 1;
        QVERIFY(std::all_of(reported.begin(), reported.begin() + running, [](double f) { return f > 0 && f < 1; }));
        if (!aborted) QCOMPARE(reported.last(), 1.0);
    }

    // The encoder's full window costs no sum of its fitted parts (estimated from the live chunks'
    // fitted runs, a first final pass was expected at half its real cost on one machine and 1.6
    // times it on another): a full run has an estimate only once a full run was measured, a
    // fitted one once any run was; the engines on one model share their measures.
    void estimateWaitsForARunOfItsKind()
    {
        const auto engine = scriptedEngine(m_dir, {" hello", " world"});
        QVERIFY(engine);
        using Context = WhisperEngine::AudioContext;
        const size_t samples = speech(3.0).size();
        QVERIFY(!engine->estimateRun(samples, Context::Fitted, true));
        QVERIFY(!engine->estimateRun(samples, Context::Full, false));
        for (int chunk = 0; chunk < 3; ++chunk)
            QVERIFY(QCoro::waitFor(engine->transcribe(speech(3.0), std::nullopt, std::nullopt, Context::Fitted)));
        QVERIFY(engine->estimateRun(samples, Context::Fitted, true));
        QVERIFY(!engine->estimateRun(samples, Context::Full, false));
        QVERIFY(QCoro::waitFor(engine->transcribe(speech(3.0), QStringLiteral("en"), std::nullopt, Context::Full)));
        const std::optional<ProgressEstimate> full = engine->estimateRun(samples, Context::Full, false);
        QVERIFY(full && full->expectedMs() > 0);
        const auto sibling = engine->sibling();
        QVERIFY(sibling);
        const std::optional<ProgressEstimate> siblings = (*sibling)->estimateRun(samples, Context::Full, false);
        QVERIFY(siblings);
        QCOMPARE(siblings->expectedMs(), full->expectedMs());
    }

    // The first full pass of a start is estimated from the first full run of the start before,
    // when the same model file ran on this machine with as many threads and the figure is
    // plausible for the model's shape; otherwise it waits for a run of its own.
    void nextLoadRecallsTheFullRunCost_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<QString>("change");  // between the two loads
        QTest::addColumn<bool>("recalled");
        QTest::newRow("same model, same threads") << 2 << QString() << true;
        QTest::newRow("other thread count") << 1 << QString() << false;
        QTest::newRow("model rewritten") << 2 << QStringLiteral("rewrite") << false;
        QTest::newRow("figure far too small") << 2 << QStringLiteral("cost/1000") << false;
        QTest::newRow("figure far too large") << 2 << QStringLiteral("cost*1000") << false;
    }
    void nextLoadRecallsTheFullRunCost()
    {
        QFETCH(int, threads);
        QFETCH(QString, change);
        QFETCH(bool, recalled);
        using Context = WhisperEngine::AudioContext;
        using Device = WhisperEngine::Device;
        const QString path = scriptedEngine(m_dir, {" hello", " world"})->modelPath();
        const QString memory = m_dir.filePath(QStringLiteral("cost-%1.json").arg(QTest::currentDataTag()));
        const size_t samples = speech(3.0).size();
        double measured = 0;
        {
            const auto earlier = WhisperEngine::load(path, 2, Device::Hardware, memory);
            QVERIFY(earlier);
            QVERIFY(QCoro::waitFor((*earlier)->transcribe(speech(3.0), QStringLiteral("en"), std::nullopt, Context::Full)));
            measured = (*earlier)->estimateRun(samples, Context::Full, false)->expectedMs();
            QTRY_VERIFY(QFileInfo::exists(memory));  // written beside the recognitions
        }
        if (change == QLatin1String("rewrite")) {
            QFile model(path);
            QVERIFY(model.open(QIODevice::ReadWrite));
            QVERIFY(model.setFileTime(model.fileTime(QFileDevice::FileModificationTime).addSecs(3600),
                                      QFileDevice::FileModificationTime));
        } else if (change.startsWith(QLatin1String("cost"))) {
            QFile file(memory);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray was = QByteArray::number(measured, 'g', QLocale::FloatingPointShortest);
            const double factor = change.endsWith(QLatin1String("/1000")) ? 1e-3 : 1e3;
            const QByteArray now = QByteArray::number(measured * factor, 'g', QLocale::FloatingPointShortest);
            const QByteArray content = file.readAll();
            QVERIFY2(content.contains(was), content.constData());
            file.close();
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(content).replace(was, now));
        }
        const auto next = WhisperEngine::load(path, threads, Device::Hardware, memory);
        QVERIFY(next);
        const std::optional<ProgressEstimate> first = (*next)->estimateRun(samples, Context::Full, false);
        QCOMPARE(first.has_value(), recalled);
        if (recalled) QCOMPARE(first->expectedMs(), measured);
    }

    // The cost memory sits in the data folder, which may be on a share that stops answering: the
    // recognitions go on while its write waits there, and it is written once the share answers.
    void recognitionsDoNotWaitOnTheCostMemory()
    {
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        const QString backing = m_dir.filePath(QStringLiteral("backing"));
        const QString mountPoint = m_dir.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(backing) && QDir().mkpath(mountPoint));
        StallingShare share(mountPoint, backing);
        QVERIFY(share.mounted());
        const QString path = scriptedEngine(m_dir, {" hello", " world"})->modelPath();
        const auto engine = WhisperEngine::load(path, 2, WhisperEngine::Device::Hardware,
                                                mountPoint + QStringLiteral("/recognition-cost.json"));
        QVERIFY(engine);
        // Before the engine goes: a recognition stuck on the share would hold its destruction.
        const auto answerAtEnd = qScopeGuard([&share] { share.answer(); });
        QVERIFY(share.stall());
        for (int pass = 1; pass <= 2; ++pass) {
            auto run = (*engine)->transcribe(speech(3.0), QStringLiteral("en"), std::nullopt);
            QTRY_VERIFY_WITH_TIMEOUT(run.isReady(), 60000);
            const auto text = QCoro::waitFor(run);
            QVERIFY(text);
            QCOMPARE(*text, QStringLiteral("hello world"));
        }
        const QString written = backing + QStringLiteral("/recognition-cost.json");
        QVERIFY(!QFileInfo::exists(written));
        QVERIFY(share.answer());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(written), 10000);
    }

    // whisper.cpp's error codes (-6: the encoder failed, -8: the decoder failed, -3: language
    // detection failed) read as an abort only when one was asked for; any other failure is
    // Failed with the code, never the cancellation the user would take for their own doing.
    // whisper.cpp offers no input that makes a sound model fail, so the mapping is tested alone.
    void failedStatusIsAbortOnlyWhenAsked_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("abortRequested");
        QTest::addColumn<WhisperError::Kind>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("encoder failed") << -6 << false << WhisperError::Kind::Failed
                                        << QStringLiteral("Ошибка распознавания (код -6)");
        QTest::newRow("decoder failed") << -8 << false << WhisperError::Kind::Failed
                                        << QStringLiteral("Ошибка распознавания (код -8)");
        QTest::newRow("language not detected") << -3 << false << WhisperError::Kind::Failed
                                               << QStringLiteral("Ошибка распознавания (код -3)");
        QTest::newRow("encoder aborted") << -6 << true << WhisperError::Kind::Aborted
                                         << QStringLiteral("Транскрипция отменена");
        QTest::newRow("decoder aborted") << -9 << true << WhisperError::Kind::Aborted
                                         << QStringLiteral("Транскрипция отменена");
    }

    void failedStatusIsAbortOnlyWhenAsked()
    {
        QFETCH(int, status);
        QFETCH(bool, abortRequested);
        QFETCH(WhisperError::Kind, kind);
        QFETCH(QString, description);
        const WhisperError error = WhisperEngine::statusError(status, abortRequested);
        QCOMPARE(error.kind, kind);
        QCOMPARE(error.errorDescription(), description);
    }

    // The owner going away waits here: the recognition running when it is called has ended when
    // it returns (its result is only waiting to be delivered by the event loop).
    void waitUntilIdleOutlastsTheRunningRecognition()
    {
        auto running = m_engine->transcribe(speech(300.0), std::nullopt, std::nullopt);
        m_engine->waitUntilIdle();
        QCoreApplication::processEvents();
        QVERIFY(running.isReady());
        QVERIFY(QCoro::waitFor(running));
    }

    // Two engines on one model recognise at the same time; one going away leaves the other alone.
    void siblingsShareTheModel()
    {
        auto sibling = m_engine->sibling();
        QVERIFY(sibling);
        QCOMPARE((*sibling)->modelPath(), m_engine->modelPath());
        auto first = m_engine->transcribe(speech(40.0), std::nullopt, std::nullopt);
        auto second = (*sibling)->transcribe(speech(60.0), QStringLiteral("en"), std::nullopt);
        (*sibling)->abortAndWait();
        const auto firstResult = QCoro::waitFor(first);
        const auto secondResult = QCoro::waitFor(second);
        QVERIFY(firstResult);
        QVERIFY(firstResult->startsWith(QStringLiteral("hello world")));
        QVERIFY(!secondResult && secondResult.error().kind == WhisperError::Kind::Aborted);
        const auto again = transcribe(**sibling, speech(1.0));
        QVERIFY(again);
        QCOMPARE(*again, QStringLiteral("hello world"));
    }

    void loadFailureNamesThePath_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a model") << QByteArray("just some text, not a ggml file\n");
        QTest::newRow("truncated model") << QByteArray("lmgg\x00\x00", 6);
    }
    void loadFailureNamesThePath()
    {
        QFETCH(QByteArray, contents);
        const QString path = m_dir.filePath(QStringLiteral("broken-%1.bin").arg(QTest::currentDataTag()));
        if (!contents.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        const auto engine = WhisperEngine::load(path);
        QVERIFY(!engine);
        QCOMPARE(engine.error().kind, WhisperError::Kind::ModelLoadFailed);
        QCOMPARE(engine.error().errorDescription(), QStringLiteral("Не удалось загрузить модель: ") + path);
    }

    void logsThePromptLengthOnly()
    {
        Log::Capture capture;
        QVERIFY(QCoro::waitFor(m_engine->transcribe(speech(1.0), QStringLiteral("en"), QStringLiteral("secret words"))));
        QVERIFY(capture.contains(
            QStringLiteral("WhisperEngine.transcribe called with language='en' prompt='<12 characters>'")));
        QVERIFY(!capture.contains(QStringLiteral("secret")));
    }

    // A dictionary far larger than the recogniser keeps: the prompt holds its first terms, in
    // order, as many as fit in the tokens whisper.cpp conditions on (half its text context, less
    // the previous-text marker). This model tokenises such text a byte a token.
    void promptHoldsTheFirstTermsThatFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("term");
        QTest::newRow("en") << "en" << "Hello, this is English text." << "term %1";
        QTest::newRow("ru") << "ru" << "Привет, это русский текст." << "термин %1";
    }
    void promptHoldsTheFirstTermsThatFit()
    {
        QFETCH(QString, language);
        QFETCH(QString, sentence);
        QFETCH(QString, term);
        QStringList terms;
        for (int i = 0; i < 200000; ++i) terms << term.arg(i);
        const PromptBudget budget = m_engine->promptBudget();
        QCOMPARE(budget.tokens, 448 / 2 - 1);

        const std::optional<QString> prompt = TranscriptText::buildInitialPrompt(language, terms, budget);
        QString expected = sentence;
        for (qsizetype i = 0; i < terms.size(); ++i) {
            const QString longer = expected + (i == 0 ? QStringLiteral(" ") : QStringLiteral(", ")) + terms[i];
            if (longer.toUtf8().size() > budget.tokens) break;
            expected = longer;
        }
        QCOMPARE(prompt, std::optional<QString>(expected));
        QVERIFY(expected.toUtf8().size() > budget.tokens - 20);
        QCOMPARE(budget.count(prompt->toUtf8()), expected.toUtf8().size());
        QCOMPARE(QCoro::waitFor(m_engine->transcribe(speech(1.0), language, prompt)).value_or(QString()),
                 QStringLiteral("hello world"));
    }
};

QTEST_GUILESS_MAIN(WhisperEngineTest)
#include "WhisperEngineTest.moc"
