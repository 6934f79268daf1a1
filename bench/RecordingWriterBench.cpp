// What a quit costs to keep a long dictation in which nothing was recognised, now and before:
// closing the file the recording was written to as it was recorded (RecordingWriter::keep: the last
// piece, the header's sizes, a sync, the kept name) against writing the recording whole at the quit
// (the copy of it the GUI thread made, then KeptRecording::write: encode, write, sync, rename).
// Also what writing as it is recorded costs the thread that feeds it, per minute of recording.
// Each close finds every page of its file still unwritten (the recording is fed far faster than
// real time), as the whole write does: the worst case for both.
//
//   bench-recording-writer [--minutes N] [--runs N] [folder]
//
// Run it pinned (taskset -c C); a loaded machine's share of a core is the same core shared with
// busy loops (taskset -c C yes > /dev/null, nine of them for a tenth of it).
#include "dictation/KeptRecording.h"
#include "dictation/RecordingWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace {

double nowMs(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

std::vector<float> tone(std::size_t samples)
{
    std::vector<float> out(samples);
    for (std::size_t i = 0; i < samples; ++i) out[i] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / KeptRecording::kSampleRate));
    return out;
}

qint64 fileBytes(const QDir& folder, const QString& pattern)
{
    const QFileInfoList files = folder.entryInfoList({pattern}, QDir::Files);
    return files.size() == 1 ? files.first().size() : 0;
}

struct Run {
    double feedCpuMs = 0;   // the feeding thread's time in append(), all of it
    double closeMs = 0;     // keep() until its result
    double copyMs = 0;      // before: the GUI thread's copy of the recording
    double wholeMs = 0;     // before: the whole write on a worker
};

// One recording of `samples`, kept both ways in `home`.
std::optional<Run> run(const std::vector<float>& samples, const QString& home)
{
    Run result;
    const QDateTime spokenAt = QDateTime::currentDateTimeUtc();
    const QDir folder(KeptRecording::folderIn(home));
    {
        RecordingWriter writer(home, spokenAt, QStringLiteral("en"), QUuid::createUuid());
        // 20 ms pieces, as the capture gives them, ten seconds at a time; the next ten once the
        // file is within half a minute of what was fed, so that the queue never fills.
        constexpr std::size_t kPiece = KeptRecording::kSampleRate / 50;
        constexpr std::size_t kBatch = 10 * KeptRecording::kSampleRate;
        for (std::size_t at = 0; at < samples.size();) {
            const std::size_t end = std::min(samples.size(), at + kBatch);
            const double begin = nowMs(CLOCK_THREAD_CPUTIME_ID);
            for (; at < end; at += kPiece)
                writer.append(std::span<const float>(samples.data() + at, std::min(kPiece, samples.size() - at)));
            result.feedCpuMs += nowMs(CLOCK_THREAD_CPUTIME_ID) - begin;
            const qint64 due = 44 + 2 * qint64(at > 30 * KeptRecording::kSampleRate ? at - 30 * KeptRecording::kSampleRate : 0);
            while (fileBytes(folder, QStringLiteral("recording-*.wav")) < due) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Everything but the last piece on its way, as at a quit after a long recording.
        const qint64 due = 44 + 2 * qint64(samples.size() - std::min(samples.size(), RecordingWriter::kPieceSamples));
        while (fileBytes(folder, QStringLiteral("recording-*.wav")) < due) std::this_thread::sleep_for(std::chrono::milliseconds(5));

        const double begin = nowMs(CLOCK_MONOTONIC);
        const auto kept = writer.keep(samples);
        const bool settled = kept.waitSettled(std::chrono::minutes(10));
        const std::optional<Result<QString, QString>> outcome = kept.take();
        if (!settled || !outcome || !*outcome) {
            std::fprintf(stderr, "the recording was not kept: %s\n", outcome && !*outcome ? qPrintable(outcome->error()) : "no answer");
            return std::nullopt;
        }
        result.closeMs = nowMs(CLOCK_MONOTONIC) - begin;
    }
    if (fileBytes(folder, QStringLiteral("dictation-*.wav")) != 44 + 2 * qint64(samples.size())) {
        std::fprintf(stderr, "the kept recording does not hold the whole recording\n");
        return std::nullopt;
    }
    for (const QString& name : folder.entryList(QDir::Files)) QFile::remove(folder.filePath(name));

    // Before: the quit copied the recording on the GUI thread, then wrote it whole on a worker.
    double begin = nowMs(CLOCK_MONOTONIC);
    const std::vector<float> copy = samples;
    result.copyMs = nowMs(CLOCK_MONOTONIC) - begin;
    begin = nowMs(CLOCK_MONOTONIC);
    if (!KeptRecording::write(home, copy, spokenAt, QStringLiteral("en"))) {
        std::fprintf(stderr, "the whole write failed\n");
        return std::nullopt;
    }
    result.wholeMs = nowMs(CLOCK_MONOTONIC) - begin;
    for (const QString& name : folder.entryList(QDir::Files)) QFile::remove(folder.filePath(name));
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.*.info=false"));
    double minutes = 20;
    int runs = 3;
    QString folder;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--minutes") && i + 1 < arguments.size()) minutes = std::max(0.1, arguments[++i].toDouble());
        else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size()) runs = std::max(1, arguments[++i].toInt());
        else if (!arguments[i].startsWith(QLatin1Char('-'))) folder = arguments[i];
        else {
            std::fprintf(stderr, "usage: bench-recording-writer [--minutes N] [--runs N] [folder]\n");
            return 2;
        }
    }
    QTemporaryDir scratch(folder.isEmpty() ? QDir::temp().filePath(QStringLiteral("recording-bench-XXXXXX"))
                                           : QDir(folder).filePath(QStringLiteral("recording-bench-XXXXXX")));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a folder to write in\n");
        return 1;
    }
    const std::vector<float> samples = tone(std::size_t(minutes * 60 * KeptRecording::kSampleRate));
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> result = run(samples, scratch.path());
        if (!result) return 1;
        std::fprintf(stderr, "run %d: close %.1f ms; before: copy %.1f ms, whole write %.1f ms; feeding %.1f ms\n", i + 1,
                     result->closeMs, result->copyMs, result->wholeMs, result->feedCpuMs);
        results.push_back(*result);
    }
    const auto col = [&](double Run::*field) {
        std::vector<double> values;
        for (const Run& r : results) values.push_back(r.*field);
        return median(values);
    };
    std::printf("\nKeeping a %.1f-minute recording at a quit (%.1f MB as a file; median ms of %d runs)\n\n", minutes,
                double(44 + 2 * samples.size()) / 1e6, runs);
    std::printf("%-44s %10s\n", "", "ms");
    std::printf("%-44s %10.1f\n", "now: close the file written as recorded", col(&Run::closeMs));
    std::printf("%-44s %10.1f\n", "before: copy on the GUI thread", col(&Run::copyMs));
    std::printf("%-44s %10.1f\n", "before: then write it whole", col(&Run::wholeMs));
    std::printf("%-44s %10.1f\n", "before: together", col(&Run::copyMs) + col(&Run::wholeMs));
    std::printf("%-44s %10.2f\n", "now: feeding thread's time per recorded minute", col(&Run::feedCpuMs) / minutes);
    return 0;
}
