// Recognition cost of WhisperEngine against a bare whisper_full call with the same parameters and
// threads, and the peak memory of one engine against two engines sharing a model (and, for
// reference, two engines each loading it). Models have the real "base" and "large-v3-turbo"
// shapes with a random encoder and a decoder scripted to say 80 words per 30 s window, so no
// temperature fallback distorts the figures.
//
//   whisper-engine-bench [--dir DIR] [--shapes base,large-v3-turbo] [--reps N] [--threads N]
#include "dictation/WhisperEngine.h"

#include "ScriptedSpeech.h"
#include "TestAudio.h"
#include "WhisperModelWriter.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QThread>

#include <whisper.h>

#include <algorithm>
#include <cstdio>

namespace {

// Parses the kernel's high-water mark of resident memory, in kB: from "VmHWM:   123456 kB", mid(6)
// drops the label and the first word left is 123456. Gives -1 when the file cannot be opened or
// has no such line.
long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // Read in one go, because files under /proc report a size of zero and a loop on atEnd() would
    // stop at once.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Child mode: load one engine, two sharing a model, or two loading it each; run them at once on
// 30 s and print the peak resident size.
int memoryChild(const QString& mode, const QString& model, int threads)
{
    auto first = WhisperEngine::load(model, threads);
    if (!first) return 1;
    std::shared_ptr<WhisperEngine> second;
    // Mode "one" matches neither branch and leaves `second` null, so a single recognition runs.
    if (mode == QLatin1String("shared")) second = *(*first)->sibling();
    else if (mode == QLatin1String("separate")) second = *WhisperEngine::load(model, threads);
    // Both tasks are created before either is awaited, so that the working memory of the two runs
    // overlaps in the peak. Waiting for the first one here would measure them one after the other.
    auto one = (*first)->transcribe(benchAudio(30.0), std::nullopt, std::nullopt);
    std::optional<QCoro::Task<Result<QString, WhisperError>>> two;
    if (second) two = second->transcribe(benchAudio(30.0), std::nullopt, std::nullopt);
    if (!QCoro::waitFor(one)) return 1;
    if (two && !QCoro::waitFor(*two)) return 1;
    // The parent parses standard output as a single number, so this mode must print nothing else
    // there.
    std::printf("%ld\n", peakResidentKb());
    return 0;
}

// Each arrangement is measured in a fresh process, because a process's peak does not fall again
// when memory is freed: a second measurement in the same process would include the first. Gives
// kB, or -1 on failure.
long runMemoryChild(const QString& mode, const QString& model, int threads)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory-child"), mode, model, QStringLiteral("--threads"), QString::number(threads)});
    // The -1 means no time limit, since loading and recognizing can take longer than the default
    // 30 s.
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return -1;
    return child.readAllStandardOutput().trimmed().toLong();
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

struct Timing {
    // Seconds per repetition, one entry in each list. `words` holds the count of the last engine
    // run that succeeded and stays 0 if none did.
    std::vector<double> engine, bare;
    int words = 0;
};

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. An even
// count gives the upper of the two middle values: of four, the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Timing timeRecognition(WhisperEngine& engine, whisper_context* bare, const std::vector<float>& audio, int reps, int threads)
{
    Timing timing;
    for (int rep = 0; rep < reps; ++rep) {
        // Alternate which goes first, so neither always meets a warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            // Repetition 0 runs engine then bare, repetition 1 bare then engine. With the default
            // three repetitions the engine goes first twice.
            const bool engineTurn = (turn + rep) % 2 == 0;
            QElapsedTimer timer;
            timer.start();
            if (engineTurn) {
                const auto text = QCoro::waitFor(engine.transcribe(audio, std::nullopt, std::nullopt));
                // The clock is read before the words are counted, so the counting is not charged
                // to the engine.
                timing.engine.push_back(seconds(timer));
                if (text) timing.words = int(text->split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
            } else {
                // The parameters come from the engine's own fullParams, so a change made there
                // reaches both sides of the comparison.
                whisper_full(bare, WhisperEngine::fullParams(threads, nullptr, nullptr), audio.data(), int(audio.size()));
                timing.bare.push_back(seconds(timer));
            }
        }
    }
    return timing;
}

int bench(const QString& directory, const QStringList& shapes, int reps, int threads)
{
    QDir().mkpath(directory);
    const QDir dir(directory);
    const std::vector<float> short30 = benchAudio(30.0), long300 = benchAudio(300.0);
    TestAudio::writeWav(dir.filePath(QStringLiteral("bench-30s.wav")).toStdString(), short30);
    TestAudio::writeWav(dir.filePath(QStringLiteral("bench-5min.wav")).toStdString(), long300);

    std::printf("threads %d, repetitions %d (5 min audio on large-v3-turbo: 1)\n\n", threads, reps);
    std::printf("%-15s %-6s %10s %10s %8s %6s\n", "shape", "audio", "engine s", "bare s", "ratio", "words");
    struct Memory {
        QString shape;
        // In kB as the children print them, or -1 for a child that failed; divided by 1024 only
        // when printed.
        long one, shared, separate;
    };
    std::vector<Memory> memory;
    for (const QString& shape : shapes) {
        const QString model = dir.filePath(QStringLiteral("bench-%1.bin").arg(shape));
        // A model already in the folder is reused as it is, so after a change to the scripted spec
        // the old file has to be deleted for the change to show.
        if (!QFile::exists(model)) {
            QElapsedTimer timer;
            timer.start();
            std::string error;
            if (!writeWhisperModel(model.toStdString(), scriptedBenchSpec(shape), error)) {
                std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(model), error.c_str());
                return 1;
            }
            std::fprintf(stderr, "wrote %s in %.1f s\n", qPrintable(model), seconds(timer));
        }
        {
            // This block ends before the memory children start, so the parent's engine and bare
            // context are released and do not take up memory beside theirs.
            auto engine = WhisperEngine::load(model, threads);
            whisper_context* bare = whisper_init_from_file_with_params(QFile::encodeName(model).constData(),
                                                                        whisper_context_default_params());
            if (!engine || !bare) return 1;
            for (const auto& [name, audio] : {std::pair{"30 s", &short30}, std::pair{"5 min", &long300}}) {
                // Holds for every shape but "base", and compares addresses to recognize the long
                // recording. The median is then that single run.
                const bool slow = shape != QLatin1String("base") && audio == &long300;
                const Timing timing = timeRecognition(**engine, bare, *audio, slow ? 1 : reps, threads);
                const double engineTime = median(timing.engine), bareTime = median(timing.bare);
                // A ratio above 1 is the engine's overhead: 2.10 s against 2.00 s prints 1.050.
                std::printf("%-15s %-6s %10.2f %10.2f %8.3f %6d\n", qPrintable(shape), name, engineTime, bareTime,
                            engineTime / bareTime, timing.words);
                std::fflush(stdout);
            }
            whisper_free(bare);
        }
        // The order must match the fields of Memory. A braced list is evaluated left to right, and
        // each call waits for its child, so the three never compete for memory or cores.
        memory.push_back({shape, runMemoryChild(QStringLiteral("one"), model, threads),
                          runMemoryChild(QStringLiteral("shared"), model, threads),
                          runMemoryChild(QStringLiteral("separate"), model, threads)});
    }
    std::printf("\n%-15s %12s %12s %8s %12s %8s\n", "shape", "one MB", "shared MB", "ratio", "separate MB", "ratio");
    for (const Memory& m : memory)
        std::printf("%-15s %12.0f %12.0f %8.3f %12.0f %8.3f\n", qPrintable(m.shape), m.one / 1024.0, m.shared / 1024.0,
                    double(m.shared) / double(m.one), m.separate / 1024.0, double(m.separate) / double(m.one));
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
    int reps = 3;
    // With 8 hardware threads this gives 6; with 1 or 2 it is held at 1.
    int threads = std::max(1, QThread::idealThreadCount() - 2);  // the engine's default
    QString memoryMode, memoryModel;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // An option given last without its value fails this test and ends in the usage message.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--dir") && hasValue) directory = arguments[++i];
        else if (argument == QLatin1String("--shapes") && hasValue) shapes = arguments[++i].split(QLatin1Char(','));
        else if (argument == QLatin1String("--reps") && hasValue) reps = std::max(1, arguments[++i].toInt());
        else if (argument == QLatin1String("--threads") && hasValue) threads = std::max(1, arguments[++i].toInt());
        else if (argument == QLatin1String("--memory-child") && i + 2 < arguments.size()) {
            // Two values follow this option, hence the test on i + 2. The thread count comes after
            // them and is read by the ordinary --threads branch.
            memoryMode = arguments[++i];
            memoryModel = arguments[++i];
        } else {
            std::fprintf(stderr, "usage: whisper-engine-bench [--dir DIR] [--shapes base,large-v3-turbo] [--reps N] [--threads N]\n");
            return 2;
        }
    }
    if (!memoryMode.isEmpty()) return memoryChild(memoryMode, memoryModel, threads);
    return bench(directory, shapes, reps, threads);
}
