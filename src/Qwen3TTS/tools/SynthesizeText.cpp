// Speaks one text with the neural speech model into a WAV file, for demos and measurements.
//
//   parlanscribe-tts "text" out.wav --model DIR [--tokenizer DIR] [--speaker NAME] [--language L]
//                    [--threads N] [--temperature T] [--seed S] [--config FILE]
//
// DIR is a speech model folder ("model.safetensors", "config.json", tokenizer files); the speech
// tokenizer's folder defaults to DIR/speech_tokenizer when that exists, else DIR itself. FILE is
// the JSON form of the networks' configuration, for checkpoints of other sizes than the built-in.
#include "Qwen3TTS/Qwen3TTSModel.h"
#include "modelsupport/WAVWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Exit status 2 marks a wrong command line; failures while running give 1.
int usage()
{
    std::fprintf(stderr, "usage: parlanscribe-tts \"text\" out.wav --model DIR [--tokenizer DIR] [--speaker NAME] [--language L]\n"
                         "                        [--threads N] [--temperature T] [--seed S] [--config FILE]\n");
    return 2;
}

}  // namespace

// Works in stages that each end the program on failure: arguments, configuration, model, speech,
// file. Nothing is written to the output path before speech exists, and messages go to stderr.
int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::string modelDir, tokenizerDir, configFile, language = "english";
    std::optional<std::string> speaker;
    // Optional, so that an explicit seed of 0 differs from none given.
    std::optional<std::uint64_t> seed;
    int threads = 0;
    SamplingConfig sampling;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it. For an option at the very end it gives
        // null, so its branch fails, the chain runs on to the "--" test and the usage is shown.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--model" && (v = value())) modelDir = v;
        else if (arg == "--tokenizer" && (v = value())) tokenizerDir = v;
        else if (arg == "--speaker" && (v = value())) speaker = v;
        else if (arg == "--language" && (v = value())) language = v;
        else if (arg == "--threads" && (v = value())) threads = std::atoi(v);
        else if (arg == "--temperature" && (v = value())) sampling.temperature = std::strtof(v, nullptr);
        else if (arg == "--seed" && (v = value())) seed = std::strtoull(v, nullptr, 10);
        else if (arg == "--config" && (v = value())) configFile = v;
        else if (arg.starts_with("--")) return usage();
        else positional.push_back(arg);
    }
    // Text left unquoted splits into several arguments and ends here.
    if (positional.size() != 2 || modelDir.empty()) return usage();
    if (tokenizerDir.empty())
        tokenizerDir = std::filesystem::is_directory(std::filesystem::path(modelDir) / "speech_tokenizer")
                           ? (std::filesystem::path(modelDir) / "speech_tokenizer").string()
                           : modelDir;

    Qwen3TTSConfig config;
    if (!configFile.empty()) {
        std::ifstream in(configFile);
        std::stringstream text;
        text << in.rdbuf();
        auto decoded = Qwen3TTSConfigJson::decode(text.str());
        // A file that cannot be opened leaves `in` failed and the text empty. The message tests
        // `in` first, so a read failure is not reported as bad JSON and the decoder's error is
        // read only when decoding failed.
        if (!in || !decoded) {
            std::fprintf(stderr, "parlanscribe-tts: %s\n", in ? decoded.error().errorDescription().c_str() : "cannot read the configuration");
            return 1;
        }
        config = *decoded;
    }
    auto model = Qwen3TTSModel::fromFolders(modelDir, tokenizerDir, config,
                                            [](const std::string& status, double fraction) {
                                                // The fraction is scaled to per cent: 0.5 prints as
                                                // " 50%".
                                                std::fprintf(stderr, "[%3.0f%%] %s\n", fraction * 100.0, status.c_str());
                                            },
                                            threads);
    if (!model) {
        std::fprintf(stderr, "parlanscribe-tts: %s\n", model.error().errorDescription().c_str());
        return 1;
    }
    // Loading can succeed without a tokenizer, but the text given here needs one.
    if (!(*model)->hasTokenizer()) {
        std::fprintf(stderr, "parlanscribe-tts: %s has no vocab.json\n", modelDir.c_str());
        return 1;
    }
    // Must come before synthesize() to affect its draws.
    if (seed) (*model)->setSeed(*seed);
    const std::vector<float> samples = (*model)->synthesize(positional[0], language, speaker, std::nullopt, sampling);
    if (samples.empty()) {
        std::fprintf(stderr, "parlanscribe-tts: no speech was generated\n");
        return 1;
    }
    // The rate here and in the duration below must agree: 48000 samples are reported as 2.00 s.
    if (auto written = WAVWriter::write(samples, 24000, positional[1]); !written) {
        std::fprintf(stderr, "parlanscribe-tts: %s\n", written.error().description.c_str());
        return 1;
    }
    std::fprintf(stderr, "Wrote %.2f s to %s\n", static_cast<double>(samples.size()) / 24000.0, positional[1].c_str());
    return 0;
}
