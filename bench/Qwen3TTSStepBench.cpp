// Per-step time of the speech model's talker and code predictor at their real shapes, on one
// thread and on every core, against llama.cpp's own decode of Qwen3 GGUFs of the same shapes.
// The checkpoint is generated here with random weights in the real format (MLX 4-bit packed,
// repacked to Q4_1 on load); only the text embedding is cut to 4,096 rows, since no step reads it.
//
// usage: qwen3tts-step-bench [--threads N,M,...] [--llama-bench PATH --talker-gguf FILE --predictor-gguf FILE]
// Without --threads it measures one thread and every core.
// The GGUFs come from bench/make-qwen3-gguf.py; llama-bench is built from the pinned llama.cpp
// source by bench/qwen3tts-step-bench.sh. Without them only our own times are printed.
#include "Qwen3TTS/CodecGenerator.h"

#include "SpeechModelCheckpoint.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The fastest of a few rounds: on a shared machine the others measure the neighbours.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

constexpr int kTalkerSteps = 64;

std::vector<float> randomRow(std::int64_t width, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> row(static_cast<std::size_t>(width));
    for (float& v : row) v = unit(rng);
    return row;
}

void check(bool ok, const std::string& what)
{
    if (ok) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Milliseconds per talker step over 64 one-position steps from an empty cache (llama-bench's
// tg64), the fastest of two rounds after a warm-up round.
double talkerStepMs(CodecGenerator& generator)
{
    std::mt19937 rng(1);
    const std::vector<float> input = randomRow(generator.talkerConfig().hiddenSize, rng);
    std::vector<double> rounds;
    for (int round = 0; round < 3; ++round) {
        generator.resetTalker();
        const auto start = Clock::now();
        for (int step = 0; step < kTalkerSteps; ++step) check(generator.talkerForward(input).has_value(), "talker step failed");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kTalkerSteps;
        if (round > 0) rounds.push_back(ms);  // the first round warms caches and threads
    }
    return fastest(rounds);
}

// Milliseconds per code-predictor pass: whole frames (the two-position pass and 14 single
// positions), divided by their 15 passes; the fastest of two rounds of 8 frames after a warm-up.
double predictorPassMs(CodecGenerator& generator)
{
    std::mt19937 rng(2);
    const std::vector<float> hidden = randomRow(generator.codePredictorConfig().hiddenSize, rng);
    const int passes = static_cast<int>(generator.codePredictorConfig().numCodeGroups) - 1;
    std::vector<double> rounds;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        for (int frame = 0; frame < 8; ++frame) {
            check(generator.predictorBegin(hidden, 100).has_value(), "predictor pass failed");
            for (int step = 1; step < passes; ++step) check(generator.predictorStep(step * 7, step).has_value(), "predictor step failed");
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / (8.0 * passes);
        if (round > 0) rounds.push_back(ms);
    }
    return fastest(rounds);
}

// Milliseconds per frame and row when `rows` sequences run side by side (batch synthesis): one
// talker step whose input is built from codes, and the predictor's 15 passes over all rows;
// 32 steps after a 32-position prompt, the fastest of two rounds after a warm-up round.
double batchFrameMs(CodecGenerator& generator, int rows)
{
    std::mt19937 rng(5);
    const std::int64_t hidden = generator.talkerConfig().hiddenSize;
    const int passes = static_cast<int>(generator.codePredictorConfig().numCodeGroups) - 1;
    check(generator.setRows(rows, 96).has_value(), "cannot make room for the batch");
    std::vector<float> prompt, text, talkerHidden;
    for (int r = 0; r < rows * 32; ++r) {
        const auto row = randomRow(hidden, rng);
        prompt.insert(prompt.end(), row.begin(), row.end());
    }
    for (int r = 0; r < rows; ++r) {
        const auto row = randomRow(hidden, rng);
        text.insert(text.end(), row.begin(), row.end());
        talkerHidden.insert(talkerHidden.end(), row.begin(), row.end());
    }
    const std::vector<std::int32_t> codes(static_cast<std::size_t>(rows), 100);
    const std::vector<std::int32_t> residual(static_cast<std::size_t>(rows * passes), 7);
    std::vector<double> rounds;
    for (int round = 0; round < 3; ++round) {
        generator.resetTalker();
        check(generator.talkerForward(prompt).has_value(), "batch prompt failed");
        const auto start = Clock::now();
        for (int step = 0; step < 32; ++step) {
            check(generator.talkerStep(text, codes, residual).has_value(), "batch talker step failed");
            check(generator.predictorBegin(talkerHidden, codes).has_value(), "batch predictor pass failed");
            for (int pass = 1; pass < passes; ++pass) check(generator.predictorStep(codes, pass).has_value(), "batch predictor step failed");
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / (32.0 * rows);
        if (round > 0) rounds.push_back(ms);
    }
    check(generator.setRows(1).has_value(), "cannot return to one sequence");
    return fastest(rounds);
}

// Milliseconds of host-side sampling per frame at the default settings: one talker draw over
// 3,072 codes with a history of 100, and 15 residual draws over 2,048; the fastest of 3 rounds of
// 50 frames.
double samplingMs(const Qwen3TTSConfig& config)
{
    std::mt19937 rng(3);
    const std::vector<float> talker = randomRow(config.talker.codecVocabSize, rng);
    const std::vector<float> predictor = randomRow(config.codePredictor.vocabSize, rng);
    std::vector<std::int32_t> history;
    for (int i = 0; i < 100; ++i) history.push_back(static_cast<std::int32_t>(rng() % 2048));
    const SamplingConfig settings;
    const SamplingConfig predictorSettings = SamplingConfig::forCodePredictor(settings);
    SamplingRandom random(4);
    const int passes = static_cast<int>(config.codePredictor.numCodeGroups) - 1;
    std::vector<double> rounds;
    std::int64_t sink = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        for (int frame = 0; frame < 50; ++frame) {
            sink += sampleToken(talker, settings, history, kTalkerSuppressedRange, 2150, random);
            for (int pass = 0; pass < passes; ++pass) sink += sampleCodeToken(predictor, predictorSettings, random);
        }
        rounds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 50.0);
    }
    return sink >= 0 ? fastest(rounds) : 0.0;
}

// llama-bench's mean decode time per token for `tokens` generated tokens, or a negative number.
double llamaStepMs(const std::string& llamaBench, const std::string& gguf, int tokens, int threads)
{
    const std::string command = "'" + llamaBench + "' -m '" + gguf + "' -p 0 -n " + std::to_string(tokens) + " -t "
                                + std::to_string(threads) + " -fa 1 -r 2 -o json 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string output;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    if (pclose(pipe) != 0) return -1;
    const auto json = nlohmann::json::parse(output, nullptr, false);
    if (!json.is_array() || json.empty() || !json[0].contains("avg_ts")) return -1;
    return 1000.0 / json[0]["avg_ts"].get<double>();
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // rows appear as they are measured
    std::string llamaBench, talkerGguf, predictorGguf;
    std::vector<int> threadCounts;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--threads") {
            std::istringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');) threadCounts.push_back(std::max(1, std::atoi(n.c_str())));
        } else if (flag == "--llama-bench") llamaBench = argv[i + 1];
        else if (flag == "--talker-gguf") talkerGguf = argv[i + 1];
        else if (flag == "--predictor-gguf") predictorGguf = argv[i + 1];
    }

    Qwen3TTSConfig config;
    config.talker.textVocabSize = 4096;
    std::string pattern = (fs::temp_directory_path() / "qwen3tts-bench-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    std::cerr << "Generating a checkpoint of the real shapes in " << folder << "\n";
    SpeechModelCheckpoint::generate(config.talker, config.codePredictor, 11, false).write(folder);

    CodecGeneratorParams params;
    params.talkerContext = 512;
    auto loaded = CodecGenerator::load(folder, config, params);
    fs::remove_all(folder);
    check(loaded.has_value(), loaded ? "" : loaded.error().errorDescription());
    CodecGenerator& generator = **loaded;
    std::printf("weights in ggml: %.1f MiB\n\n", static_cast<double>(generator.weightBytes()) / (1024.0 * 1024.0));

    if (threadCounts.empty()) threadCounts = {1, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))};
    std::printf("%-22s %7s %12s %14s %7s\n", "step", "threads", "ours (ms)", "llama.cpp (ms)", "ratio");
    for (int threads : threadCounts) {
        generator.setThreads(threads);
        const double talker = talkerStepMs(generator);
        const double predictor = predictorPassMs(generator);
        const double llamaTalker = llamaBench.empty() ? -1 : llamaStepMs(llamaBench, talkerGguf, kTalkerSteps, threads);
        const double llamaPredictor = llamaBench.empty() ? -1 : llamaStepMs(llamaBench, predictorGguf, 16, threads);
        const auto row = [&](const char* name, double ours, double theirs) {
            if (theirs > 0) std::printf("%-22s %7d %12.3f %14.3f %7.2f\n", name, threads, ours, theirs, ours / theirs);
            else std::printf("%-22s %7d %12.3f %14s %7s\n", name, threads, ours, "-", "-");
        };
        row("talker step", talker, llamaTalker);
        row("code predictor pass", predictor, llamaPredictor);
        const int passes = static_cast<int>(config.codePredictor.numCodeGroups) - 1;
        row("frame (1 + 15 passes)", talker + passes * predictor,
            llamaTalker > 0 && llamaPredictor > 0 ? llamaTalker + passes * llamaPredictor : -1);
        row("sampling (1 + 15 draws)", samplingMs(config), -1);
        for (int rows : {1, 4}) {
            const std::string name = "batch frame/row, " + std::to_string(rows) + (rows == 1 ? " row" : " rows");
            row(name.c_str(), batchFrameMs(generator, rows), -1);
        }
    }
    return 0;
}
