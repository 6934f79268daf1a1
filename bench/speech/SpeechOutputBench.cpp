// Speech output figures, one row each:
//   speak → first samples handed to the sound output, system voice, 200-word text;
//   export of the same text to M4A, against the espeak-ng command followed by the ffmpeg command.
// Run under scripts/test-services (it needs a sound server):  speech-output-bench [RUNS]
#include "platform/audio/PulseAudioOutput.h"
#include "platform/synth/EspeakSynthesizer.h"
#include "speech/SystemTTSEngine.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each repeated sentence ends in a space, so the copies and the closing sentence join without
// fusing two words, and splitting on spaces counts 200.
QString twoHundredWords()
{
    const QString sentence = QStringLiteral("The committee will meet again next week to review the budget and the new hiring plan. ");  // 16 words
    QString text;
    for (int i = 0; i < 12; ++i) text += sentence;
    return text + QStringLiteral("Please send your notes before Friday, thank you.");  // 192 + 8
}

// Sorts its own copy, so the caller's run order is kept. Seven values give index 3, the middle
// one; four give index 2, the upper of the two middle ones. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Blocks until the program ends, for at most 120 s. A program that cannot start, times out,
// crashes or exits with a nonzero code gives false.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number parses as 0 and is raised to 1, so the medians below have at least
    // one value.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString text = twoHundredWords();
    std::printf("text: %lld words, %lld characters; %d runs, median\n", static_cast<long long>(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()),
                static_cast<long long>(text.size()), runs);

    // Borrowed pointer to the sink that the synthesizer owns. The factory sets it, and must have
    // run before the polling loop below reads it.
    PulseAudioOutput* output = nullptr;
    SystemTTSEngine engine([&output](SpeechSynthesizer::Callbacks callbacks) {
        auto sink = std::make_unique<PulseAudioOutput>();
        output = sink.get();
        return std::make_unique<EspeakSynthesizer>(std::move(sink), std::move(callbacks));
    });
    UserSettings settings;

    std::vector<double> firstSample;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        engine.speak(text, QStringLiteral("en"), settings);
        while (output->deliveredSamples() == 0 && clock.elapsed() < 10000) QThread::usleep(200);
        // Taken before the pauses and the stop, so they stay out of the figure. The poll's 200 µs
        // sleep limits its precision.
        firstSample.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        QThread::msleep(300);
        engine.stop();
        QThread::msleep(200);
        // No event loop runs during the sleeps, so events queued by this round are handled here
        // before the next one starts.
        QCoreApplication::processEvents();
    }
    std::printf("| speak → first samples at the sound output (system voice) | %.1f ms |\n", median(firstSample));

    QTemporaryDir dir;
    const QString textFile = dir.filePath(QStringLiteral("text.txt"));
    QFile file(textFile);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    // Closing flushes the text to disk before another process reads it.
    file.close();
    // The command gets the voice the engine picks, so both sides speak with the same one.
    const QString voice = engine.voice(QStringLiteral("en"), settings)->identifier;
    std::vector<double> ours, commands;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const auto exported = QCoro::waitFor(engine.exportToFile(text, QStringLiteral("en"), settings, dir.filePath(QStringLiteral("ours.m4a"))));
        ours.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (!exported) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(exported.error().description));
            return 1;
        }
        clock.restart();
        const QString wav = dir.filePath(QStringLiteral("cmd.wav"));
        // ffmpeg reads the WAV, so it starts only if espeak-ng succeeded; -y lets later rounds
        // overwrite cmd.m4a.
        if (!run(QStringLiteral("espeak-ng"), {"-v", voice, "-s", "200", "-w", wav, "-f", textFile})
            || !run(QStringLiteral("ffmpeg"), {"-y", "-loglevel", "error", "-i", wav, "-c:a", "aac", "-b:a", "64k", dir.filePath(QStringLiteral("cmd.m4a"))})) {
            std::fprintf(stderr, "the reference commands failed\n");
            return 1;
        }
        commands.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const double a = median(ours), b = median(commands);
    std::printf("| export to M4A (espeak-ng command + FFmpeg libraries) | %.1f ms |\n", a);
    std::printf("| espeak-ng command + ffmpeg command | %.1f ms |\n", b);
    // Below 1 the engine's export is faster: 150 ms against 300 ms prints 0.50.
    std::printf("| ratio | %.2f× |\n", a / b);
    return 0;
}
