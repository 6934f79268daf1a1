// File-transcription throughput of the coordinator (media reader, windowed recognition, merge,
// history) against whisper.cpp's own command-line tool on the same 5-minute MP3 (44.1 kHz
// stereo, so both decode and resample), the same model and the same thread count, and where the
// time goes: decode + resample, encoder, decoder.
//
// Models have the real "base" and "large-v3-turbo" shapes, a random encoder and a decoder scripted
// to say 80 words in ten segments ending at 29 s, so whisper-cli's own seeking advances 29 s per
// window like our windows do and both decode the same tokens; a short last window of ours runs a
// fitted encoder. Both sides decode alike: greedy, the engine's fallback thresholds (five
// candidates once the temperature rises), non-speech tokens suppressed, English.
//
//   bench-file-transcription --whisper-cli PATH [--dir DIR] [--shapes base,large-v3-turbo]
//                            [--threads N] [--seconds S]
#include "filetranscription/FileTranscriptionCoordinator.h"
#include "filetranscription/media/FileAudioReader.h"
#include "dictation/WhisperEngine.h"
#include "dictation/WindowedRecognition.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "speech/TextToSpeechService.h"
#include "summarization/LLMDownloadHandlers.h"
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerManager.h"
#include "summarization/SummarizationService.h"

#include "ScriptedSpeech.h"
#include "TestAudio.h"
#include "WhisperModelWriter.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <whisper.h>

#include <cstdio>

namespace {

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

WhisperModelSpec benchSpec(const QString& shape)
{
    WhisperModelSpec spec = scriptedBenchSpec(shape);
    spec.segmentSeconds = 2.9;  // the last segment ends at 29 s
    return spec;
}

bool runTool(const QString& program, const QStringList& arguments, QString* errorOutput = nullptr)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    if (errorOutput) *errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    return true;
}

// whisper_print_timings' line "<name> time = <ms> ms" (and "/ <n> runs" where it says so).
struct ToolTiming {
    double ms = 0;
    int runs = 0;
};
ToolTiming timingOf(const QString& output, const QString& name)
{
    const QRegularExpression line(QStringLiteral("%1 time =\\s*([0-9.]+) ms(?: /\\s*(\\d+) runs)?").arg(name));
    const QRegularExpressionMatch match = line.match(output);
    if (!match.hasMatch()) return {};
    return {match.captured(1).toDouble(), match.captured(2).toInt()};
}

// What our side did with the file.
struct OurRun {
    double total = 0;  // queue (duration probe), read, recognise, merge, store
    double read = 0;   // decode + resample alone
    int windows = 0;
};

OurRun runOurs(const QString& model, const QString& media, int threads)
{
    OurRun run;
    auto engine = WhisperEngine::load(model, threads);
    if (!engine) return run;

    {
        FileAudioReader reader;
        std::atomic<bool> cancel{false};
        QElapsedTimer timer;
        timer.start();
        auto samples = reader.readSamplesNow(FileAudioReader::localPath(media), {}, cancel);
        run.read = seconds(timer);
        if (!samples) return run;
        run.windows = int(WindowedRecognition::plan(qsizetype(samples->size())).size());
    }

    AppState appState;
    TranscriptionHistoryManager history;
    LLMModelManager models;
    LlamaServerManager server;
    LLMDownloadHandlers downloads(appState, models, server);
    SummarizationService summarizer(server, models);
    TextToSpeechService speech;
    FileTranscriptionCoordinator coordinator(appState, [engine = *engine] { return engine; }, history, summarizer,
                                             speech, downloads);
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(coordinator.addFiles({QUrl::fromLocalFile(media)}));
    if (coordinator.files().isEmpty()) return run;
    coordinator.setLanguage(TranscriptionLanguage::English, coordinator.files().first().id());
    coordinator.startTranscription();
    QCoro::waitFor(qCoro(&coordinator, &FileTranscriptionCoordinator::runFinished));
    run.total = seconds(timer);
    if (coordinator.files().first().status != TranscriptionFileStatus::Completed) run.total = 0;
    return run;
}

int bench(const QString& directory, const QString& whisperCli, const QStringList& shapes, int threads, double length)
{
    QDir().mkpath(directory);
    const QDir dir(directory);
    const QString wav = dir.filePath(QStringLiteral("speech-%1s.wav").arg(length));
    const QString mp3 = dir.filePath(QStringLiteral("speech-%1s-44k-stereo.mp3").arg(length));
    if (!QFile::exists(mp3)) {
        TestAudio::writeWav(wav.toStdString(), benchAudio(length));
        if (!runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                QStringLiteral("-i"), wav, QStringLiteral("-ar"), QStringLiteral("44100"),
                                                QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:a"),
                                                QStringLiteral("128k"), mp3}))
            return 1;
    }

    std::printf("%.0f s MP3 (44.1 kHz stereo), %d threads; speed = whisper-cli time / our time (goal >= 0.95)\n\n",
                length, threads);
    std::printf("%-15s %8s %8s %7s | %7s %7s | %7s %7s %9s %9s | %s\n", "shape", "ours s", "cli s", "speed",
                "read s", "recog s", "cli read", "mel s", "encode s", "decode s", "load avg (ours; cli)");
    for (const QString& shape : shapes) {
        const QString model = dir.filePath(QStringLiteral("filebench-%1.bin").arg(shape));
        if (!QFile::exists(model)) {
            std::string error;
            if (!writeWhisperModel(model.toStdString(), benchSpec(shape), error)) {
                std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(model), error.c_str());
                return 1;
            }
        }
        const QString oursLoad = loadAverage();
        const OurRun ours = runOurs(model, mp3, threads);
        if (ours.total <= 0) {
            std::fprintf(stderr, "our run failed on %s\n", qPrintable(shape));
            return 1;
        }
        const QString cliLoad = loadAverage();
        QString output;
        if (!runTool(whisperCli, {QStringLiteral("-m"), model, QStringLiteral("-f"), mp3, QStringLiteral("-t"),
                                  QString::number(threads), QStringLiteral("-l"), QStringLiteral("en"),
                                  // The decoding our engine asks for: greedy with five candidates once the
                                  // temperature rises, the same fallback thresholds, non-speech suppressed.
                                  QStringLiteral("-bs"), QStringLiteral("1"), QStringLiteral("-bo"), QStringLiteral("5"),
                                  QStringLiteral("-et"), QStringLiteral("1.2"), QStringLiteral("-lpt"), QStringLiteral("-0.2"),
                                  QStringLiteral("-nth"), QStringLiteral("0.3"), QStringLiteral("-sns"), QStringLiteral("-ng")},
                     &output))
            return 1;
        // Everything after the model is loaded: decoding the file, mel, encoder and decoder.
        const double cli = (timingOf(output, QStringLiteral("total")).ms - timingOf(output, QStringLiteral("load")).ms) / 1000.0;
        const ToolTiming mel = timingOf(output, QStringLiteral("mel"));
        const ToolTiming encode = timingOf(output, QStringLiteral("encode"));
        const double decode = (timingOf(output, QStringLiteral("decode")).ms + timingOf(output, QStringLiteral("batchd")).ms
                               + timingOf(output, QStringLiteral("prompt")).ms + timingOf(output, QStringLiteral("sample")).ms)
                              / 1000.0;
        const double cliDecodeAudio = cli - (mel.ms + encode.ms) / 1000.0 - decode;
        std::printf("%-15s %8.2f %8.2f %7.3f | %7.2f %7.2f | %7.2f %7.2f %6.2f/%-2d %9.2f | %s; %s\n", qPrintable(shape),
                    ours.total, cli, cli / ours.total, ours.read, ours.total - ours.read, cliDecodeAudio, mel.ms / 1000.0,
                    encode.ms / 1000.0, encode.runs, decode, qPrintable(oursLoad), qPrintable(cliLoad));
        std::printf("%-15s our windows %d; whisper-cli encoder passes %d\n", "", ours.windows, encode.runs);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.*=false"));
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    // The history and settings of the coordinator's run go to a temporary home.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());

    QString directory = QDir::home().filePath(QStringLiteral(".cache/parlanscribe-bench/filetranscription"));
    QString whisperCli;
    QStringList shapes{QStringLiteral("base"), QStringLiteral("large-v3-turbo")};
    int threads = 4;
    double length = 300.0;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--dir") && hasValue) directory = arguments[++i];
        else if (argument == QLatin1String("--whisper-cli") && hasValue) whisperCli = arguments[++i];
        else if (argument == QLatin1String("--shapes") && hasValue) shapes = arguments[++i].split(QLatin1Char(','));
        else if (argument == QLatin1String("--threads") && hasValue) threads = arguments[++i].toInt();
        else if (argument == QLatin1String("--seconds") && hasValue) length = arguments[++i].toDouble();
        else {
            std::fprintf(stderr, "usage: bench-file-transcription --whisper-cli PATH [--dir DIR] "
                                 "[--shapes base,large-v3-turbo] [--threads N] [--seconds S]\n");
            return 2;
        }
    }
    if (whisperCli.isEmpty()) {
        std::fprintf(stderr, "--whisper-cli: whisper.cpp's command-line tool, built from the pinned source\n");
        return 2;
    }
    return bench(directory, whisperCli, shapes, threads, length);
}
