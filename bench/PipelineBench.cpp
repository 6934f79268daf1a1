// Live dictation through the real streaming pipeline and stop path, at speaking pace, on a
// scripted model of a real shape (random encoder, scripted decoder; default large-v3-turbo).
//
// First a thread sweep: bare whisper_full on one live chunk and on a whole recording at full
// context, per thread count; the fastest for the live chunk is "best". Then, per configuration
// (recording length × threads × final pass), one dictation fed in 20 ms buffers in real time:
//   - chunk ms: median compute time of one live chunk, and the same samples through a bare
//     whisper_full with the same parameters (chunk/s: compute per second of chunk audio);
//   - backlog s, skips: how far live recognition fell behind (the largest delay of a chunk's
//     start) and how often it skipped ahead;
//   - stop ms: from the stop to the final text (the live tail, the final pass or the gaps),
//     against bare whisper_full of the whole recording at full context.
// Bare runs are given the language a dictation's first chunk detects, as the engine's later
// chunks and the final pass are.
//
//   bench-dictation-pipeline [--dir DIR] [--shape large-v3-turbo|base] [--seconds 3,10,20]
//                            [--threads N,M] [--sweep 2,4,6,8]
#include "dictation/FinalRetranscriber.h"
#include "dictation/TranscriptionPipeline.h"
#include "dictation/WhisperEngine.h"

#include "ScriptedSpeech.h"
#include "WhisperModelWriter.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <whisper.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype kBufferSamples = 320;  // 20 ms, as the capture delivers
constexpr double kRate = 16000.0;

double ms(qint64 ns) { return double(ns) / 1e6; }

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Configuration {
    double seconds = 0;
    int threads = 0;
    bool finalPass = true;
};

struct Figures {
    std::vector<double> chunkMs;
    double chunkSeconds = 0;     // audio per chunk (the median chunk's length)
    double maxBacklogSeconds = 0;
    int skips = 0;
    double stopMs = 0;
    int words = 0;
};

// CPU time of the whole process so far, ms: on a loaded machine a cost that wall time hides.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec))
           / 1e3;
}

double lastBareCpuMs = 0;  // CPU time of the latest bareMs call
// The language the engine recognises in once a dictation's first chunk has detected it.
QByteArray bareLanguage;

// Bare whisper_full with the parameters the engine would use; returns ms.
double bareMs(whisper_context* context, const std::vector<float>& samples, int threads, int audioContext)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuMs();
    whisper_full(context, WhisperEngine::fullParams(threads, bareLanguage.constData(), nullptr, audioContext),
                 samples.data(), int(samples.size()));
    lastBareCpuMs = cpuMs() - cpuBefore;
    return ms(timer.nsecsElapsed());
}

// What the stop does with the live result, as the dictation coordinator does it: the whole
// recording at full context when the final pass runs or the recording is short, else the live
// text with the stretches it lacks.
QCoro::Task<QString> finalText(TranscriptionPipeline& pipeline, std::shared_ptr<WhisperEngine> engine, bool finalPass)
{
    TranscriptionPipeline::Finished finished = co_await pipeline.finish();
    FinalRetranscriber pass;
    if (finalPass || finished.recording.size() <= 80000) {
        auto text = co_await pass.retranscribe(finished.recording, std::nullopt, {}, engine, {}, finished.detectedLanguage);
        if (text && !text->isEmpty()) co_return *text;
    }
    auto text = co_await pass.completeLiveText(std::move(finished), std::nullopt, {}, engine);
    co_return text ? *text : QString();
}

// One dictation at speaking pace.
QCoro::Task<Figures> dictate(std::shared_ptr<WhisperEngine> engine, const std::vector<float>& audio, bool finalPass)
{
    Figures figures;
    TranscriptionPipeline pipeline(engine);
    std::vector<double> chunkSeconds;
    QObject::connect(&pipeline, &TranscriptionPipeline::chunkRecognised, &pipeline,
                     [&](qsizetype samples, qsizetype backlog, qint64 computeNs) {
                         figures.chunkMs.push_back(ms(computeNs));
                         chunkSeconds.push_back(double(samples) / kRate);
                         figures.maxBacklogSeconds = std::max(figures.maxBacklogSeconds, double(backlog) / kRate);
                     });
    QObject::connect(&pipeline, &TranscriptionPipeline::skippedAhead, &pipeline, [&](qsizetype) { ++figures.skips; });
    auto stream = std::make_shared<TranscriptionPipeline::AudioBufferStream>(500);
    pipeline.start(stream, std::nullopt, {}, [](const QString&, const QString&) {});

    // Push what real time says has been spoken, every 20 ms.
    QElapsedTimer clock;
    clock.start();
    qsizetype pushed = 0;
    const auto total = qsizetype(audio.size());
    while (pushed < total) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        const qsizetype due = std::min(total, qsizetype(double(clock.nsecsElapsed()) / 1e9 * kRate));
        for (; pushed + kBufferSamples <= due || (due == total && pushed < due); pushed += kBufferSamples)
            stream->push(std::vector<float>(audio.begin() + pushed, audio.begin() + std::min(total, pushed + kBufferSamples)));
    }

    QElapsedTimer stop;
    stop.start();
    const QString text = co_await finalText(pipeline, engine, finalPass);
    figures.stopMs = ms(stop.nsecsElapsed());
    figures.words = int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    figures.chunkSeconds = median(chunkSeconds);
    co_return figures;
}

QCoro::Task<int> bench(QString directory, QString shape, QList<double> lengths, QList<int> threadCounts, QList<int> sweep)
{
    const QString model = scriptedBenchModel(directory, shape);
    if (model.isEmpty()) co_return 1;
    whisper_context* bare = whisper_init_from_file_with_params(QFile::encodeName(model).constData(),
                                                                whisper_context_default_params());
    if (!bare) co_return 1;
    const std::vector<float> chunk = benchAudio(double(TranscriptionPipeline::kChunkSamples) / kRate);
    const double longest = *std::max_element(lengths.begin(), lengths.end());
    const int chunkContext = WhisperEngine::fittedAudioContext(chunk.size());  // as live chunks are recognised
    whisper_full(bare, WhisperEngine::fullParams(threadCounts.first(), nullptr, nullptr, chunkContext), chunk.data(),
                 int(chunk.size()));
    bareLanguage = whisper_lang_str(std::max(0, whisper_full_lang_id(bare)));

    std::printf("shape %s; load average at start %s; language detected once: %s\n\n", qPrintable(shape),
                loadAverage().constData(), bareLanguage.constData());
    std::fflush(stdout);
    std::printf("bare whisper_full per thread count: one 4 s live chunk at full and at fitted context, %.0f s at "
                "full context\n", longest);
    std::printf("wall ms, and CPU ms of all threads (spinning threads count too; clean with 1 thread)\n");
    std::printf("%8s %14s %14s %8s %12s | %10s %10s %8s %10s\n", "threads", "chunk full ms", "chunk fit ms", "ratio",
                "full ms", "cpu full", "cpu fit", "ratio", "cpu full");
    int best = threadCounts.first();
    double bestMs = 1e300;
    for (int threads : sweep) {
        const double chunkFullMs = bareMs(bare, chunk, threads, 0);
        const double chunkFullCpu = lastBareCpuMs;
        const double chunkMs = bareMs(bare, chunk, threads, chunkContext);
        const double chunkCpu = lastBareCpuMs;
        const double fullMs = bareMs(bare, benchAudio(longest), threads, 0);
        std::printf("%8d %14.0f %14.0f %8.2f %12.0f | %10.0f %10.0f %8.2f %10.0f\n", threads, chunkFullMs, chunkMs,
                    chunkMs / chunkFullMs, fullMs, chunkFullCpu, chunkCpu, chunkCpu / chunkFullCpu, lastBareCpuMs);
        std::fflush(stdout);
        if (chunkMs < bestMs) bestMs = chunkMs, best = threads;
    }
    if (!threadCounts.contains(best)) threadCounts.append(best);
    std::printf("best: %d threads\n\n", best);

    std::printf("%6s %7s %5s | %8s %8s %7s | %9s %5s | %8s %8s %6s | %5s\n", "audio", "threads", "final", "chunk ms",
                "bare ms", "chunk/s", "backlog s", "skips", "stop ms", "bare ms", "ratio", "words");
    std::vector<Configuration> configurations;
    for (int threads : threadCounts)
        for (double seconds : lengths) configurations.push_back({seconds, threads, true});
    configurations.push_back({longest, threadCounts.first(), false});
    std::shared_ptr<WhisperEngine> engine;
    for (const Configuration& c : configurations) {
        if (!engine || engine->threads() != c.threads) {
            engine.reset();
            auto loaded = WhisperEngine::load(model, c.threads);
            if (!loaded) co_return 1;
            engine = *loaded;
        }
        const std::vector<float> audio = benchAudio(c.seconds);
        auto run = dictate(engine, audio, c.finalPass);
        const Figures f = co_await std::move(run);
        const double chunkMs = median(f.chunkMs);
        const auto chunkSamples = qsizetype(f.chunkSeconds * kRate);
        const double chunkBare = chunkSamples > 0
            ? bareMs(bare, std::vector<float>(audio.begin(), audio.begin() + std::min(chunkSamples, qsizetype(audio.size()))),
                     c.threads, WhisperEngine::fittedAudioContext(size_t(chunkSamples)))
            : 0.0;
        const double fullBare = bareMs(bare, audio, c.threads, 0);
        std::printf("%5.0fs %7d %5s | %8.0f %8.0f %7.2f | %9.1f %5d | %8.0f %8.0f %6.2f | %5d\n", c.seconds, c.threads,
                    c.finalPass ? "on" : "off", chunkMs, chunkBare, f.chunkSeconds > 0 ? chunkMs / 1000 / f.chunkSeconds : 0.0,
                    f.maxBacklogSeconds, f.skips, f.stopMs, fullBare, f.stopMs / fullBare, f.words);
        std::fflush(stdout);
    }
    whisper_free(bare);
    std::printf("\nload average at end %s\n", loadAverage().constData());
    co_return 0;
}

template <typename T>
QList<T> numbers(const QString& text)
{
    QList<T> values;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) values.append(T(part.toDouble()));
    return values;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.*=false"));
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    QString directory = QDir::temp().filePath(QStringLiteral("parlanscribe-bench"));
    QString shape = QStringLiteral("large-v3-turbo");
    QList<double> lengths = {3, 10, 20};
    QList<int> threads = {std::max(1, QThread::idealThreadCount() - 2)};  // the engine's default
    QList<int> sweep = {2, 4, 6, 8};
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--dir") && hasValue) directory = arguments[++i];
        else if (argument == QLatin1String("--shape") && hasValue) shape = arguments[++i];
        else if (argument == QLatin1String("--seconds") && hasValue) lengths = numbers<double>(arguments[++i]);
        else if (argument == QLatin1String("--threads") && hasValue) threads = numbers<int>(arguments[++i]);
        else if (argument == QLatin1String("--sweep") && hasValue) sweep = numbers<int>(arguments[++i]);
        else {
            std::fprintf(stderr, "usage: bench-dictation-pipeline [--dir DIR] [--shape large-v3-turbo|base] "
                                 "[--seconds 3,10,20] [--threads N,M] [--sweep 2,4,6,8]\n");
            return 2;
        }
    }
    if (lengths.isEmpty() || threads.isEmpty() || sweep.isEmpty()) return 2;
    return QCoro::waitFor(bench(directory, shape, lengths, threads, sweep));
}
