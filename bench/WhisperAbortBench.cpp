// How long a recognition takes to return once it is aborted: what Skip, a stop's live chunk, a
// quit and the file window's Clear wait for. For each shape, a full-context recognition of 10 s
// is aborted a given time after it started (inside the encoder, then inside the decoder of the
// larger shapes), through WhisperEngine as the application runs it; the unaborted run is timed
// beside it for scale. Models have the real shapes with a random encoder and a scripted decoder.
//
//   bench-whisper-abort [--dir DIR] [--shapes base,large-v3-turbo] [--reps N] [--threads N]
//                       [--after 1.0,3.0]
#include "dictation/WhisperEngine.h"

#include "ScriptedSpeech.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

struct Aborted {
    double returnSeconds;  // from the abort to the call's return
    bool abortedInTime;    // false when the run had ended before the abort
};

Aborted abortAfter(WhisperEngine& engine, const std::vector<float>& audio, double after)
{
    QElapsedTimer timer;
    std::atomic<double> abortedAt = -1.0;
    std::atomic<bool> returned = false;
    const CancelFlag cancel;
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(after));
        if (returned) return;
        abortedAt = seconds(timer);
        cancel.cancel();
    });
    timer.start();
    const auto result =
        QCoro::waitFor(engine.transcribe(audio, std::nullopt, std::nullopt, WhisperEngine::AudioContext::Full, cancel));
    const double end = seconds(timer);
    returned = true;
    aborter.join();
    const bool aborted = !result && result.error().kind == WhisperError::Kind::Aborted && abortedAt >= 0;
    return {aborted ? end - abortedAt : 0.0, aborted};
}

int bench(const QString& directory, const QStringList& shapes, const QList<double>& afters, int reps, int threads)
{
    const std::vector<float> audio = benchAudio(10.0);
    std::printf("threads %d, repetitions %d, 10 s of audio, full context\n\n", threads, reps);
    std::printf("%-15s %10s %12s %14s %14s\n", "shape", "whole s", "abort after", "return ms med", "return ms max");
    for (const QString& shape : shapes) {
        const QString model = scriptedBenchModel(directory, shape);
        if (model.isEmpty()) return 1;
        auto engine = WhisperEngine::load(model, threads);
        if (!engine) return 1;
        QCoro::waitFor((*engine)->transcribe(benchAudio(1.0), std::nullopt, std::nullopt));  // warm-up
        QElapsedTimer whole;
        whole.start();
        QCoro::waitFor((*engine)->transcribe(audio, std::nullopt, std::nullopt));
        const double wholeSeconds = seconds(whole);
        for (double after : afters) {
            std::vector<double> returns;
            for (int rep = 0; rep < reps; ++rep) {
                const Aborted aborted = abortAfter(**engine, audio, after);
                if (aborted.abortedInTime) returns.push_back(aborted.returnSeconds * 1000.0);
            }
            if (returns.empty()) {
                std::printf("%-15s %10.2f %11.1fs %14s %14s\n", qPrintable(shape), wholeSeconds, after, "(ended)", "");
                continue;
            }
            std::sort(returns.begin(), returns.end());
            std::printf("%-15s %10.2f %11.1fs %14.1f %14.1f\n", qPrintable(shape), wholeSeconds, after,
                        returns[returns.size() / 2], returns.back());
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.*=false"));
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    const QStringList arguments = app.arguments();
    QString directory = QDir::temp().filePath(QStringLiteral("parlanscribe-bench"));
    QStringList shapes = {QStringLiteral("base"), QStringLiteral("large-v3-turbo")};
    QList<double> afters = {1.0, 3.0};
    int reps = 5;
    int threads = std::max(1, QThread::idealThreadCount() - 2);  // the engine's default
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--dir") && hasValue) directory = arguments[++i];
        else if (argument == QLatin1String("--shapes") && hasValue) shapes = arguments[++i].split(QLatin1Char(','));
        else if (argument == QLatin1String("--reps") && hasValue) reps = std::max(1, arguments[++i].toInt());
        else if (argument == QLatin1String("--threads") && hasValue) threads = std::max(1, arguments[++i].toInt());
        else if (argument == QLatin1String("--after") && hasValue) {
            afters.clear();
            for (const QString& value : arguments[++i].split(QLatin1Char(','))) afters.append(value.toDouble());
        } else {
            std::fprintf(stderr, "usage: bench-whisper-abort [--dir DIR] [--shapes base,large-v3-turbo] [--reps N] "
                                 "[--threads N] [--after 1.0,3.0]\n");
            return 2;
        }
    }
    return bench(directory, shapes, afters, reps, threads);
}
