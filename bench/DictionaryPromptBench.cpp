// What a large dictionary costs a dictation: the same dictation (live chunks through the
// streaming pipeline, then the final pass over the whole recording, English) with no prompt
// terms, with as many as the recogniser keeps, and with the 200,000 of the dictionary
// import bench's size. The last two give the same prompt: between them lies what the
// dictionary's size costs; between none and them, what whisper.cpp's decoding of a full prompt
// costs, which shrinks as the encoder grows (large-v3-turbo against base). The configurations take turns, so a machine's load falls on all alike;
// each row is the median of the rounds, and the ratios are of medians measured in this run. Wall
// time, and the process's CPU time (which a busy machine disturbs less; spinning threads count
// too, so it is clean with one thread).
//
//   bench-dictation-dictionary [--dir DIR] [--shape base|large-v3-turbo] [--seconds S]
//                              [--rounds N] [--terms N] [--threads N]
#include "dictation/FinalRetranscriber.h"
#include "dictation/TranscriptText.h"
#include "dictation/TranscriptionPipeline.h"
#include "dictation/WhisperEngine.h"

#include "ScriptedSpeech.h"
#include "WhisperModelWriter.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>

#include <whisper.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype kBufferSamples = 320;  // 20 ms, as the capture delivers

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

DictionaryConfig dictionaryOf(int terms)
{
    // As the dictionary import bench makes them.
    DictionaryConfig dictionary;
    for (int i = 0; i < terms; ++i) dictionary.promptTerms << QStringLiteral("imported term number %1").arg(i);
    return dictionary;
}

struct Figures {
    double dictationMs = 0;  // from the start to the final text
    double cpuMs = 0;        // the same stretch's CPU time
    double promptMs = 0;     // building the prompt once, alone
    QString text;
};

// One dictation: each chunk's audio delivered at once and recognised before the next arrives,
// then the stop and the final pass.
QCoro::Task<Figures> dictate(std::shared_ptr<WhisperEngine> engine, const std::vector<float>& audio,
                             const DictionaryConfig& dictionary)
{
    const std::optional<QString> language = QStringLiteral("en");
    Figures figures;
    QElapsedTimer prompt;
    prompt.start();
    const std::optional<QString> built =
        TranscriptText::buildInitialPrompt(language, dictionary.promptTerms, engine->promptBudget());
    figures.promptMs = double(prompt.nsecsElapsed()) / 1e6;
    Q_UNUSED(built);

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuMs();
    TranscriptionPipeline pipeline(engine);
    auto stream = std::make_shared<TranscriptionPipeline::AudioBufferStream>(1000);
    pipeline.start(stream, language, dictionary, [](const QString&, const QString&) {});
    const auto total = qsizetype(audio.size());
    for (qsizetype begin = 0; begin + TranscriptionPipeline::kChunkSamples <= total;
         begin += TranscriptionPipeline::kChunkSamples) {
        for (qsizetype at = begin; at < begin + TranscriptionPipeline::kChunkSamples; at += kBufferSamples)
            stream->push(std::vector<float>(audio.begin() + at, audio.begin() + at + kBufferSamples));
        co_await qCoro(&pipeline, &TranscriptionPipeline::chunkRecognised);
    }
    TranscriptionPipeline::Finished finished = co_await pipeline.finish();
    FinalRetranscriber pass;
    auto text = co_await pass.retranscribe(std::move(finished.recording), language, dictionary, engine, {});
    figures.dictationMs = double(clock.nsecsElapsed()) / 1e6;
    figures.cpuMs = cpuMs() - cpuBefore;
    figures.text = text ? *text : QStringLiteral("<failed>");
    co_return figures;
}

QCoro::Task<int> bench(QString directory, QString shape, double seconds, int rounds, int largest, int threads)
{
    const QString model = scriptedBenchModel(directory, shape);
    if (model.isEmpty()) co_return 1;
    auto loaded = WhisperEngine::load(model, threads);
    if (!loaded) co_return 1;
    const std::shared_ptr<WhisperEngine> engine = *loaded;
    const std::vector<float> audio = benchAudio(seconds);

    const PromptBudget budget = engine->promptBudget();
    // The terms the recogniser keeps of the largest dictionary: a dictionary of only these gives
    // the same prompt.
    const std::optional<QString> fullPrompt =
        TranscriptText::buildInitialPrompt(QStringLiteral("en"), dictionaryOf(largest).promptTerms, budget);
    // "Hello, this is English text." and then the terms, each after ", ".
    const auto keptTerms = int(fullPrompt ? fullPrompt->count(QLatin1String(", ")) : 0);
    const std::vector<int> sizes = {0, keptTerms, largest};
    std::vector<DictionaryConfig> dictionaries;
    for (int terms : sizes) dictionaries.push_back(dictionaryOf(terms));

    std::printf("shape %s, %d threads, %.0f s of English dictation with the final pass, %d rounds; prompt budget %d "
                "tokens; load average at start %s\n\n",
                qPrintable(shape), engine->threads(), seconds, rounds, budget.tokens, loadAverage().constData());
    std::vector<std::vector<double>> dictationMs(sizes.size()), dictationCpuMs(sizes.size()), promptMs(sizes.size());
    {
        auto warm = dictate(engine, audio, dictionaries.front());
        co_await std::move(warm);
    }
    for (int round = 0; round < rounds; ++round) {
        for (size_t c = 0; c < sizes.size(); ++c) {
            // Alternate the order too, so neither configuration always follows the other.
            const size_t index = round % 2 == 0 ? c : sizes.size() - 1 - c;
            auto run = dictate(engine, audio, dictionaries[index]);
            const Figures figures = co_await std::move(run);
            if (figures.text.isEmpty() || figures.text == QLatin1String("<failed>")) {
                std::fprintf(stderr, "the dictation gave no text\n");
                co_return 1;
            }
            dictationMs[index].push_back(figures.dictationMs);
            dictationCpuMs[index].push_back(figures.cpuMs);
            promptMs[index].push_back(figures.promptMs);
        }
    }

    std::printf("%12s | %9s %7s | %9s %7s | %9s\n", "prompt terms", "wall ms", "ratio", "CPU ms", "ratio", "prompt ms");
    const double none = median(dictationMs.front());
    const double noneCpu = median(dictationCpuMs.front());
    for (size_t c = 0; c < sizes.size(); ++c)
        std::printf("%12d | %9.1f %7.3f | %9.1f %7.3f | %9.2f\n", sizes[c], median(dictationMs[c]),
                    median(dictationMs[c]) / none, median(dictationCpuMs[c]), median(dictationCpuMs[c]) / noneCpu,
                    median(promptMs[c]));
    const double wallRatio = median(dictationMs.back()) / none;
    const double cpuRatio = median(dictationCpuMs.back()) / noneCpu;
    std::printf("\n%d terms against none: wall %.3f, CPU %.3f (within 10 %%: %s)\n", largest, wallRatio, cpuRatio,
                std::abs(wallRatio - 1.0) <= 0.10 && std::abs(cpuRatio - 1.0) <= 0.10 ? "yes" : "no");
    std::printf("%d terms against the %d kept: wall %.3f, CPU %.3f\n", largest, keptTerms,
                median(dictationMs.back()) / median(dictationMs[1]), median(dictationCpuMs.back()) / median(dictationCpuMs[1]));
    std::printf("load average at end %s\n", loadAverage().constData());
    co_return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.*=false"));
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    QString directory = QDir::temp().filePath(QStringLiteral("parlanscribe-bench"));
    QString shape = QStringLiteral("base");
    double seconds = 12;
    int rounds = 7;
    int terms = 200000;
    int threads = 0;  // the engine's default
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--dir") && hasValue) directory = arguments[++i];
        else if (argument == QLatin1String("--shape") && hasValue) shape = arguments[++i];
        else if (argument == QLatin1String("--seconds") && hasValue) seconds = arguments[++i].toDouble();
        else if (argument == QLatin1String("--rounds") && hasValue) rounds = arguments[++i].toInt();
        else if (argument == QLatin1String("--terms") && hasValue) terms = arguments[++i].toInt();
        else if (argument == QLatin1String("--threads") && hasValue) threads = arguments[++i].toInt();
        else {
            std::fprintf(stderr, "usage: bench-dictation-dictionary [--dir DIR] [--shape base|large-v3-turbo] "
                                 "[--seconds S] [--rounds N] [--terms N] [--threads N]\n");
            return 2;
        }
    }
    if (seconds < 4 || rounds < 1 || terms < 1) return 2;
    return QCoro::waitFor(bench(directory, shape, seconds, rounds, terms, threads));
}
