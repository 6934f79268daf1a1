// Real-time factor of the speech model at its real shapes with random weights: the decoder alone
// (a 10 s utterance decoded in 25-frame windows after 10 frames of context), then the whole
// synthesis from text to samples, and the time to the first streamed chunk; on one thread and on
// every core, with the whole synthesis split into generation (talker and code predictor) and
// decoding. End-of-speech is suppressed so every run makes exactly the frames asked (125: 10 s).
//
// usage: qwen3tts-synthesis-bench [--decoder-only] [--threads N] [--compare A,B,…] [--reps R] [--frames F]
//   --threads N     the "every core" count compared with one thread (default: all cores)
//   --compare A,B   compare these thread counts instead, R times each, alternating A, B, A, B…, so
//                   that a changing load on a shared machine meets each alike; skips the profile
//   --frames F      length of the utterance in codec frames (12.5 a second)
// The decoder's time per ggml operation in one 35-frame window is printed first: each node is run
// on its own through the scheduler's evaluation callback.
#include "DecoderCheckpoint.h"
#include "Qwen3TTS/DecoderWeightLoader.h"
#include "Qwen3TTS/Qwen3TTSModel.h"
#include "SpeechModelCheckpoint.h"

#include <ggml-cpu.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void check(bool ok, const std::string& what)
{
    if (ok) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

struct NodeTimer {
    Clock::time_point last = Clock::now();
    std::map<std::string, double> byOp;
};

bool timeNode(ggml_tensor* t, bool ask, void* data)
{
    auto* timer = static_cast<NodeTimer*>(data);
    if (ask) {
        timer->last = Clock::now();
        return true;  // run every node alone, so its time can be taken
    }
    // custom operations go by the name their builder gave them
    timer->byOp[t->op == GGML_OP_CUSTOM ? std::string("CUSTOM ") + t->name : std::string(ggml_op_desc(t))] += since(timer->last);
    return true;
}

// Resident and peak resident memory of this process in MB, from /proc.
void printMemory(const char* when)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    double resident = -1, peak = -1;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) resident = std::atof(line.c_str() + 6) / 1024;
        if (line.starts_with("VmHWM:")) peak = std::atof(line.c_str() + 6) / 1024;
    }
    std::printf("memory %s: resident %.0f MB, peak so far %.0f MB\n", when, resident, peak);
    std::fflush(stdout);
}

void profileWindow(const SpeechTokenizerDecoder& decoder, int threads)
{
    ggml_backend_ptr backend(ggml_backend_cpu_init());
    ggml_backend_cpu_set_n_threads(backend.get(), threads);
    ggml_backend_t backends[] = {backend.get()};
    ggml_backend_sched_ptr sched(ggml_backend_sched_new(backends, nullptr, 1, 8192, false, true));
    std::vector<std::uint8_t> meta(ggml_tensor_overhead() * 8192 + ggml_graph_overhead_custom(8192, false));
    ggml_context_ptr ctx(ggml_init({meta.size(), meta.data(), true}));
    constexpr std::int64_t frames = 35;
    ggml_tensor* codes = ggml_new_tensor_2d(ctx.get(), GGML_TYPE_I32, frames, 16);
    ggml_set_input(codes);
    ggml_tensor* positions = ggml_new_tensor_1d(ctx.get(), GGML_TYPE_I32, frames);
    ggml_set_input(positions);
    ggml_tensor* out = decoder.build(ctx.get(), codes, positions);
    ggml_cgraph* gf = ggml_new_graph_custom(ctx.get(), 8192, false);
    ggml_build_forward_expand(gf, out);
    check(ggml_backend_sched_alloc_graph(sched.get(), gf), "cannot allocate the profiled graph");
    std::vector<std::int32_t> zeros(16 * frames, 1), pos(frames);
    std::iota(pos.begin(), pos.end(), 0);
    ggml_backend_tensor_set(codes, zeros.data(), 0, ggml_nbytes(codes));
    ggml_backend_tensor_set(positions, pos.data(), 0, ggml_nbytes(positions));
    NodeTimer timer;
    ggml_backend_sched_set_eval_callback(sched.get(), timeNode, &timer);
    const auto start = Clock::now();
    ggml_backend_sched_graph_compute(sched.get(), gf);
    const double total = since(start);
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [op, t] : timer.byOp) rows.emplace_back(t, op);
    std::sort(rows.rbegin(), rows.rend());
    std::printf("| decoder op, one 35-frame window, %d thread(s) | time (s) | share |\n|---|---|---|\n", threads);
    for (const auto& [t, op] : rows)
        if (t / total >= 0.005) std::printf("| %s | %.3f | %.1f%% |\n", op.c_str(), t, 100.0 * t / total);
    std::printf("| all | %.3f | |\n\n", total);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    bool decoderOnly = false;
    int allCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> compared;
    int reps = 1;
    std::int64_t frameCount = 125;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--decoder-only")) decoderOnly = true;
        else if (!std::strcmp(argv[i], "--threads") && hasValue) allCores = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--reps") && hasValue) reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--frames") && hasValue) frameCount = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--compare") && hasValue) {
            std::istringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');)
                if (std::atoi(item.c_str()) > 0) compared.push_back(std::atoi(item.c_str()));
        }
    }
    const bool comparing = !compared.empty();
    if (!comparing) compared = {1, allCores};
    // The runs in order: each count once per repetition, alternating.
    std::vector<int> runs;
    for (int rep = 0; rep < (comparing ? reps : 1); ++rep) runs.insert(runs.end(), compared.begin(), compared.end());
    const double audioSeconds = static_cast<double>(frameCount) / 12.5;

    const fs::path folder = fs::temp_directory_path() / ("qwen3tts-synthesis-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "speech_tokenizer");
    std::printf("generating the speech tokenizer checkpoint...\n");
    DecoderCheckpoint::write(folder / "speech_tokenizer" / "model.safetensors", SpeechTokenizerDecoderConfig{});
    printMemory("after writing the checkpoint");
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak, so the next ones are the decoder's own

    {
        SpeechTokenizerDecoder decoder(SpeechTokenizerDecoderConfig{}, 1);
        check(static_cast<bool>(TTSWeightLoader::loadSpeechTokenizerDecoder(decoder, folder / "speech_tokenizer")), "decoder load failed");
        printMemory("after loading the decoder");
        decoder.compileDecoder();
        if (!comparing) profileWindow(decoder, 1);
        std::mt19937 rng(3);
        std::uniform_int_distribution<std::int32_t> code(0, 2047);
        CodecFrames frames{1, 16, frameCount, {}};
        for (std::int64_t i = 0; i < 16 * frameCount; ++i) frames.codes.push_back(code(rng));
        std::printf("| stage | threads | time (s) | audio (s) | RTF |\n|---|---|---|---|---|\n");
        for (int threads : runs) {
            decoder.setThreads(threads);
            decoder.warmUp();
            const auto start = Clock::now();
            check(static_cast<bool>(decoder.decodeToSamples(frames)), "decode failed");
            const double t = since(start);
            std::printf("| decoder, %lld frames in 25-frame windows | %d | %.2f | %.1f | %.3f |\n", static_cast<long long>(frameCount), threads, t,
                        audioSeconds, t / audioSeconds);
            if (!comparing) {
                const auto window = Clock::now();
                check(static_cast<bool>(decoder.decode(frames.slice(0, std::min<std::int64_t>(35, frameCount)))), "decode failed");
                std::printf("| decoder, one 35-frame window | %d | %.3f | %.1f | |\n", threads, since(window), 25 / 12.5);
            }
            std::fflush(stdout);
        }
    }
    printMemory("after decoding");
    if (decoderOnly) {
        fs::remove_all(folder);
        return 0;
    }

    std::printf("generating the speech model checkpoint...\n");
    SpeechModelCheckpoint::generate(TalkerConfig{}, CodePredictorConfig{}, 7, false).write(folder);
    // The model's own progress lines are kept out of the table; its timing line gives the split.
    std::ostringstream modelLines;
    std::streambuf* const console = std::cout.rdbuf(modelLines.rdbuf());
    auto model = Qwen3TTSModel::fromFolders(folder, folder / "speech_tokenizer", Qwen3TTSConfig{}, {}, allCores);
    check(static_cast<bool>(model), "model load failed");
    const SamplingConfig sampling(0.9f, 50, 1.0f, 1.05f, static_cast<int>(frameCount), -1e4f);
    for (int threads : runs) {
        (*model)->setThreads(threads);
        (*model)->setSeed(1);
        const auto start = Clock::now();
        const auto samples = (*model)->synthesize("Hello", "english", std::nullopt, std::nullopt, sampling);
        const double t = since(start);
        check(samples.size() == static_cast<std::size_t>(frameCount * 1920), "unexpected sample count");
        std::printf("| whole synthesis, text to samples | %d | %.2f | %.1f | %.3f |\n", threads, t, audioSeconds, t / audioSeconds);
        const std::string timing = modelLines.str();
        for (const auto& [key, stage] : {std::pair{"generate=", "generation (talker and code predictor)"}, std::pair{"decode=", "decoding"}}) {
            const auto at = timing.rfind(key);
            const double part = at == std::string::npos ? -1 : std::atof(timing.c_str() + at + std::strlen(key));
            std::printf("| of which %s | %d | %.2f | | %.3f |\n", stage, threads, part, part / audioSeconds);
        }
        modelLines.str({});

        if (!comparing) {
            const auto streamStart = Clock::now();
            double firstChunk = -1;
            auto done = (*model)->produceStream("Hello", "english", std::nullopt, std::nullopt, sampling, StreamingConfig::lowLatency,
                                                [&] { return firstChunk >= 0; },  // stop once the first chunk is out
                                                [&](TTSAudioChunk) {
                                                    if (firstChunk < 0) firstChunk = since(streamStart);
                                                });
            check(static_cast<bool>(done), "stream failed");
            std::printf("| first streamed chunk (1 frame) | %d | %.3f | | |\n", threads, firstChunk);
        }
        std::fflush(stdout);
    }
    std::cout.rdbuf(console);
    fs::remove_all(folder);
    return 0;
}
