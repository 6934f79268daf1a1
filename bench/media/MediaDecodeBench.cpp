// Decoding of a long MP4 (AAC, 48 kHz stereo, a speech track on repeat) to 16 kHz mono float by
// the media file reader, in times real time, split into demuxing + decoding and resampling; the
// ffmpeg converter's road on the same file for comparison. Everything runs on one thread.
//
//   bench-media-decode [--minutes N] [--repeat N] [--keep DIR]
//   bench-media-decode --file PATH [--stop-after SECONDS]
//
// With --file, one given file (a hostile one, say) is read once: its duration, then its samples,
// with the outcome and the wall time; with --stop-after the read is cancelled after that many
// seconds, as Stop does, and the time the read took to return after the cancel is printed. Run it
// under /usr/bin/time -v for the peak memory.
//
// The file is made with espeak-ng and the ffmpeg executable on first use (in DIR with --keep,
// where later runs find it again).

#include "filetranscription/media/FileAudioReader.h"
#include "filetranscription/media/MonoResampler.h"
#include "base/FileDescriptor.h"
#include "platform/process/ProcessRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

namespace {

namespace fs = std::filesystem;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

double wallSeconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool run(const std::string& tool, const std::vector<std::string>& arguments)
{
    auto result = ProcessRunner::run(fs::path("/usr/bin") / tool, arguments);
    if (!result || result->status != 0) {
        std::fprintf(stderr, "%s failed: %s\n", tool.c_str(), result ? result->standardError.c_str() : result.error().detail.c_str());
        return false;
    }
    return true;
}

void printLoad(const char* when)
{
    auto uptime = ProcessRunner::run("/usr/bin/uptime", {});
    if (uptime) std::printf("# load %s: %s", when, uptime->standardOutput.c_str());
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <typename F>
Timing timed(F&& work)
{
    const double wall = wallSeconds();
    const double cpu = threadSeconds();
    work();
    return {wallSeconds() - wall, threadSeconds() - cpu};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int readOneFile(const fs::path& file, double stopAfter)
{
    FileAudioReader reader;
    std::atomic<bool> cancel{false};
    const double start = wallSeconds();
    auto seconds = reader.durationNow(file, cancel);
    std::printf("duration: %s (%.2f s wall)\n",
                seconds ? std::to_string(*seconds).c_str() : seconds.error().errorDescription().toStdString().c_str(), wallSeconds() - start);
    double cancelledAt = 0;
    std::thread stopper;
    if (stopAfter > 0) {
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(stopAfter));
            cancelledAt = wallSeconds();
            cancel = true;
        });
    }
    const double readStart = wallSeconds();
    auto samples = reader.readSamplesNow(file, {}, cancel);
    const double end = wallSeconds();
    if (stopper.joinable()) stopper.join();
    if (samples) std::printf("samples: %zu (%.1f s of sound)", samples->size(), samples->size() / 16000.0);
    else std::printf("samples: %s", samples.error().errorDescription().toStdString().c_str());
    std::printf(" in %.2f s wall\n", end - readStart);
    if (cancelledAt > 0 && cancelledAt < end) std::printf("stop took %.2f s after the cancel\n", end - cancelledAt);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--file")) {
            double stopAfter = 0;
            for (int j = 1; j + 1 < argc; ++j)
                if (!std::strcmp(argv[j], "--stop-after")) stopAfter = std::atof(argv[j + 1]);
            return readOneFile(argv[i + 1], stopAfter);
        }
    }
    int minutes = 60;
    int repeat = 3;
    fs::path folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--minutes")) minutes = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--keep")) folder = argv[i + 1];
    }
    const bool keep = !folder.empty();
    if (!keep) folder = fs::temp_directory_path() / ("bench-media-decode-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const double seconds = minutes * 60.0;
    const fs::path film = folder / ("speech-" + std::to_string(minutes) + "min.mp4");

    if (!fs::exists(film)) {
        std::printf("# making %s\n", film.c_str());
        const fs::path speech = folder / "speech.wav";
        if (!run("espeak-ng", {"-w", speech.string(), "Decoding speed of a long film: the sound track is read to sixteen kilohertz "
                                                       "mono samples, one block after another, until the end of the file."}))
            return 1;
        if (!run("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=black:s=64x64:r=1:d=" + std::to_string(seconds), "-stream_loop", "-1", "-i", speech.string(),
                            "-map", "0:v", "-map", "1:a", "-t", std::to_string(seconds), "-c:v", "mpeg4", "-c:a", "aac", "-b:a", "128k",
                            "-ar", "48000", "-ac", "2", film.string()}))
            return 1;
    }

    printLoad("before");
    std::printf("| road | run | wall s | cpu s | x real time |\n|---|---|---|---|---|\n");
    FileAudioReader reader;
    std::atomic<bool> notCancelled{false};
    std::vector<double> readerWall;
    std::vector<double> resampleWall;
    std::size_t sampleCount = 0;
    for (int r = 0; r < repeat; ++r) {
        std::vector<float> samples;
        const Timing read = timed([&] {
            auto result = reader.readSamplesNow(film, {}, notCancelled);
            if (result) samples = std::move(*result);
        });
        if (samples.empty()) {
            std::fprintf(stderr, "reading failed\n");
            return 1;
        }
        sampleCount = samples.size();
        readerWall.push_back(read.wall);
        std::printf("| reader (libav + swr) | %d | %.2f | %.2f | %.0f |\n", r + 1, read.wall, read.cpu, seconds / read.wall);

        // The resampler alone on the same amount of 48 kHz stereo planar float (the AAC decoder's
        // output), in the decoder's frame size.
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        auto resampler = MonoResampler::create(stereo, AV_SAMPLE_FMT_FLTP, 48000);
        std::vector<float> left(1024), right(1024);
        for (int i = 0; i < 1024; ++i) left[i] = right[i] = 0.3f * std::sin(i * 0.05f);
        const std::uint8_t* planes[2] = {reinterpret_cast<const std::uint8_t*>(left.data()), reinterpret_cast<const std::uint8_t*>(right.data())};
        std::vector<float> out;
        out.reserve(static_cast<std::size_t>(seconds * 16000) + 16000);
        const long frames = static_cast<long>(seconds * 48000 / 1024);
        const Timing resample = timed([&] {
            for (long f = 0; f < frames; ++f) (void)resampler->convert(planes, 1024, out);
            (void)resampler->finish(out);
        });
        resampleWall.push_back(resample.wall);
        std::printf("| resampling alone (48 kHz stereo -> 16 kHz mono) | %d | %.2f | %.2f | %.0f |\n", r + 1, resample.wall, resample.cpu,
                    seconds / resample.wall);
    }
    {
        FFmpegConverter converter;
        const FileDescriptor input(::open(film.c_str(), O_RDONLY | O_CLOEXEC));
        fs::path wav;
        const Timing converted = timed([&] {
            auto result = converter.convertToWAV(input.get(), film, {}, notCancelled);
            if (result) wav = *result;
        });
        if (!wav.empty()) {
            const Timing readBack = timed([&] { (void)reader.readSamplesNow(wav, {}, notCancelled); });
            std::error_code ignored;
            fs::remove(wav, ignored);
            std::printf("| ffmpeg converter road (child process + WAV read) | 1 | %.2f | %.2f (WAV read only) | %.0f |\n",
                        converted.wall + readBack.wall, readBack.cpu, seconds / (converted.wall + readBack.wall));
        }
    }
    printLoad("after");
    const double total = median(readerWall);
    const double resampling = median(resampleWall);
    std::printf("\n%d min of sound, %zu samples (%.3f s): median %.2f s = %.0fx real time (goal >= 100x); "
                "resampling %.2f s (%.0f%%), demuxing + decoding %.2f s (%.0f%%)\n",
                minutes, sampleCount, sampleCount / 16000.0, total, seconds / total, resampling, 100 * resampling / total,
                total - resampling, 100 * (total - resampling) / total);
    if (!keep) fs::remove_all(folder);
    return 0;
}
