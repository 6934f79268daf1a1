// Dictates a WAV file: feeds it through the streaming pipeline in microphone-sized buffers at the
// pace of speech (or as fast as possible), printing the confirmed and pending texts as they
// change, then the final text, and optionally the final re-transcription.
//
//   parlanscribe-dictate-file FILE.wav [--model PATH] [--language ru|en|es] [--fast] [--retranscribe]
#include "dictation/FinalRetranscriber.h"
#include "dictation/TranscriptionPipeline.h"
#include "dictation/WhisperEngine.h"
#include "model/ModelInfo.h"
#include "base/AppPaths.h"
#include "base/UniqueCPtr.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QFile>
#include <QDir>
#include <QLoggingCategory>

#include <sndfile.h>
#include <soxr.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// The rate readAudio() converts to and the feeder's pace is computed from; the two must agree, or
// speech would be fed faster or slower than it was spoken.
constexpr int kSampleRate = 16000;
constexpr size_t kBufferFrames = 4096;  // what the capture delivers

// The file as 16 kHz mono float samples; nullopt (with a message) when it cannot be read.
std::optional<std::vector<float>> readAudio(const QString& path)
{
    // Zeroed because libsndfile expects the format field to be 0 when a file is opened for
    // reading; sf_open() then fills in frames, channels and rate.
    SF_INFO info{};
    // The pointer closes the file on each way out, the early returns below included.
    UniqueCPtr<SNDFILE, sf_close> file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), sf_strerror(nullptr));
        return std::nullopt;
    }
    // Room for the frame count the header gives; the next line cuts the buffer to the frames
    // really read, so a file shorter than its header says does not end in invented silence.
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    interleaved.resize(size_t(sf_readf_float(file.get(), interleaved.data(), info.frames)) * size_t(info.channels));
    std::vector<float> mono(interleaved.size() / size_t(info.channels));
    for (size_t frame = 0; frame < mono.size(); ++frame) {
        // Channels are averaged, not just added, so the mix stays within the range of its sources:
        // a stereo frame of 0.4 and 0.2 gives 0.3.
        float sum = 0.0f;
        for (int channel = 0; channel < info.channels; ++channel) sum += interleaved[frame * size_t(info.channels) + size_t(channel)];
        mono[frame] = sum / float(info.channels);
    }
    if (info.samplerate == kSampleRate) return mono;
    // The expected output length plus 16 spare samples for rounding: 48000 samples at 48 kHz ask
    // for 16000 + 16. The buffer is cut to what was written afterwards.
    std::vector<float> resampled(size_t(double(mono.size()) * kSampleRate / info.samplerate) + 16);
    size_t written = 0;
    // The null specifications leave soxr at its defaults, which take and give 32-bit float
    // samples. A null error means success.
    const soxr_error_t error = soxr_oneshot(info.samplerate, kSampleRate, 1, mono.data(), mono.size(), nullptr,
                                           resampled.data(), resampled.size(), &written, nullptr, nullptr, nullptr);
    if (error) {
        std::fprintf(stderr, "cannot resample %s: %s\n", qPrintable(path), error);
        return std::nullopt;
    }
    resampled.resize(written);
    return resampled;
}

struct Options {
    QString file;
    QString model;
    std::optional<QString> language;
    bool fast = false;
    bool retranscribe = false;
};

// An option that needs a value but stands last matches no branch and gives nullopt, as do an
// unknown option and a second file name. The language is taken as typed, without a check.
std::optional<Options> parse(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--model") && i + 1 < arguments.size()) options.model = arguments[++i];
        else if (argument == QLatin1String("--language") && i + 1 < arguments.size()) options.language = arguments[++i];
        else if (argument == QLatin1String("--fast")) options.fast = true;
        else if (argument == QLatin1String("--retranscribe")) options.retranscribe = true;
        else if (!argument.startsWith(QLatin1String("--")) && options.file.isEmpty()) options.file = argument;
        else return std::nullopt;
    }
    if (options.file.isEmpty()) return std::nullopt;
    if (options.model.isEmpty())
        options.model = QDir(AppPaths::dataDirectory()).filePath(ModelInfo::defaultModel().filename);
    return options;
}

// Gives the exit code: 1 when reading, loading or the re-transcription fails. The sound is read
// before the model is loaded, so a bad path fails without waiting for the model.
QCoro::Task<int> dictate(Options options)
{
    const std::optional<std::vector<float>> audio = readAudio(options.file);
    if (!audio) co_return 1;
    auto engine = WhisperEngine::load(options.model);
    if (!engine) {
        std::fprintf(stderr, "%s\n", qPrintable(engine.error().errorDescription()));
        co_return 1;
    }

    TranscriptionPipeline pipeline(*engine);
    // The capture keeps 32 buffers; fast feeding gets room for the whole file instead.
    const size_t buffers = (audio->size() + kBufferFrames - 1) / kBufferFrames;
    // 100000 samples make 25 buffers, so fast feeding gets room for 26 and does not depend on how
    // quickly the pipeline takes them.
    auto stream = std::make_shared<TranscriptionPipeline::AudioBufferStream>(options.fast ? buffers + 1 : 32);
    pipeline.start(stream, options.language, {}, [](const QString& confirmed, const QString& pending) {
        std::printf("confirmed: %s\npending:   %s\n\n", qPrintable(confirmed), qPrintable(pending));
        std::fflush(stdout);
    });

    // The capture thread's part: buffers at the pace they would be recorded.
    std::atomic<bool> fed = false;
    // The thread uses this coroutine's locals by reference, so it has to be joined before they go.
    std::thread feeder([&] {
        // 4096 frames at 16000 a second last 256 ms.
        const auto period = std::chrono::microseconds(1'000'000 * kBufferFrames / kSampleRate);
        auto due = std::chrono::steady_clock::now();
        for (size_t at = 0; at < audio->size(); at += kBufferFrames) {
            const size_t end = std::min(audio->size(), at + kBufferFrames);
            // The due time moves on by whole periods from the start, not from the moment of
            // waking, so a late wake-up does not add up over the file.
            if (!options.fast) std::this_thread::sleep_until(due += period);
            stream->push(std::vector<float>(audio->begin() + at, audio->begin() + end));
        }
        fed = true;
    });
    while (!fed) co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // The loop above sleeps in the event loop instead of blocking in join(), so other work on this
    // thread goes on during feeding. Once `fed` is set the thread has nothing left to do and the
    // join is short.
    feeder.join();

    TranscriptionPipeline::Finished finished = co_await pipeline.finish();
    // Copied before `finished` is moved into completeLiveText(), because the optional
    // re-transcription below needs the sound too.
    std::vector<float> recording = finished.recording;
    FinalRetranscriber completion;
    auto completing = completion.completeLiveText(std::move(finished), options.language, {}, *engine);
    auto completed = co_await std::move(completing);
    // A failure here is printed and the run goes on, so a re-transcription that was asked for
    // still takes place.
    std::printf("final:     %s\n", completed ? qPrintable(*completed) : "(failed)");
    if (options.retranscribe) {
        FinalRetranscriber retranscriber;
        // Named first: the GCC 12 coroutine rule (README).
        FinalRetranscriber::ProgressHandler onProgress = [](double fraction) {
            std::fprintf(stderr, "retranscription %.0f%%\n", fraction * 100);
        };
        auto retranscription = retranscriber.retranscribe(std::move(recording), options.language, {}, *engine,
                                                          std::move(onProgress));
        auto text = co_await std::move(retranscription);
        if (!text) {
            std::fprintf(stderr, "retranscription failed: %s\n", qPrintable(text.error().errorDescription()));
            co_return 1;
        }
        std::printf("retranscribed: %s\n", qPrintable(*text));
    }
    co_return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Keeps the application's debug and info lines out of the printed texts, unless the
    // environment sets rules of its own.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.*.debug=false\ncom.parlanscribe.*.info=false"));
    const std::optional<Options> options = parse(app.arguments());
    if (!options) {
        std::fprintf(stderr, "usage: parlanscribe-dictate-file FILE.wav [--model PATH] [--language ru|en|es] [--fast] [--retranscribe]\n");
        // 2 tells wrong arguments from the 1 of a failed dictation.
        return 2;
    }
    // Runs an event loop until the task ends, which needs the application object made above.
    return QCoro::waitFor(dictate(*options));
}
