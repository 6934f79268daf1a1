#pragma once

#include "base/Result.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The neural speech model's fixed hyper-parameters, codec token ids, speaker tables, streaming
// presets and known repositories. Plain values: the networks are built from them and the
// synthesis reads the ids. The built-in defaults are what the loader uses; the JSON form is an
// interface, decoded strictly (every key required, nothing filled in from the defaults).

struct TalkerConfig {
    std::int64_t hiddenSize = 1024;
    std::int64_t numLayers = 28;
    std::int64_t numHeads = 16;
    std::int64_t numKVHeads = 8;
    std::int64_t headDim = 128;
    std::int64_t intermediateSize = 3072;
    float ropeTheta = 1000000.0f;
    std::vector<std::int64_t> mropeSections{24, 20, 20};  // carried; the rotary embedding spans the whole head
    float rmsNormEps = 1e-6f;
    std::int64_t textVocabSize = 151936;
    std::int64_t textHiddenSize = 2048;
    std::int64_t codecVocabSize = 3072;
    std::int64_t groupSize = 64;
    std::int64_t bits = 4;

    bool operator==(const TalkerConfig&) const = default;
};

struct CodePredictorConfig {
    std::int64_t hiddenSize = 1024;
    std::int64_t numLayers = 5;
    std::int64_t numHeads = 16;
    std::int64_t numKVHeads = 8;
    std::int64_t headDim = 128;
    std::int64_t intermediateSize = 3072;
    float ropeTheta = 1000000.0f;
    float rmsNormEps = 1e-6f;
    std::int64_t vocabSize = 2048;
    std::int64_t numCodeGroups = 16;  // the first group included: the predictor owns numCodeGroups - 1 tables and heads
    std::int64_t groupSize = 64;
    std::int64_t bits = 4;

    bool operator==(const CodePredictorConfig&) const = default;
};

struct SpeechTokenizerDecoderConfig {
    std::int64_t latentDim = 1024;
    std::int64_t decoderDim = 1536;
    std::int64_t hiddenSize = 512;
    std::int64_t numHeads = 16;
    std::int64_t numKVHeads = 16;  // carried; the decoder uses numHeads for keys and values too
    std::int64_t headDim = 64;
    std::int64_t numLayers = 8;
    std::vector<std::int64_t> upsampleRates{8, 5, 4, 3};
    std::vector<std::int64_t> upsamplingRatios{2, 2};  // the first two are used; at least two required
    std::int64_t numQuantizers = 16;
    std::int64_t semanticCodebookSize = 2048;
    std::int64_t acousticCodebookSize = 2048;
    std::int64_t codebookDim = 256;
    std::int64_t slidingWindow = 72;  // carried; the decoder's mask is plainly causal
    std::int64_t sampleRate = 24000;
    double frameRate = 12.5;
    float rmsNormEps = 1e-8f;

    bool operator==(const SpeechTokenizerDecoderConfig&) const = default;
};

struct Qwen3TTSConfig {
    TalkerConfig talker;
    CodePredictorConfig codePredictor;
    SpeechTokenizerDecoderConfig speechTokenizerDecoder;

    bool operator==(const Qwen3TTSConfig&) const = default;
};

// A configuration JSON text that could not be decoded: the key (a dotted path) and why.
struct ConfigDecodingError {
    std::string key;
    std::string reason;

    std::string errorDescription() const { return "Invalid model configuration: " + key + ": " + reason; }
};

namespace Qwen3TTSConfigJson {

std::string encode(const Qwen3TTSConfig& config);
Result<Qwen3TTSConfig, ConfigDecodingError> decode(std::string_view json);

std::string encode(const TalkerConfig& config);
std::string encode(const CodePredictorConfig& config);
std::string encode(const SpeechTokenizerDecoderConfig& config);
Result<TalkerConfig, ConfigDecodingError> decodeTalker(std::string_view json);
Result<CodePredictorConfig, ConfigDecodingError> decodeCodePredictor(std::string_view json);
Result<SpeechTokenizerDecoderConfig, ConfigDecodingError> decodeSpeechTokenizerDecoder(std::string_view json);

}  // namespace Qwen3TTSConfigJson

// Fixed ids of the codec and text vocabularies.
namespace CodecTokens {

inline constexpr std::int32_t codecPad = 2148;
inline constexpr std::int32_t codecBos = 2149;
inline constexpr std::int32_t codecEos = 2150;
inline constexpr std::int32_t codecPrefixBegin = 2154;
inline constexpr std::int32_t codecPrefixBeginAlt = 2155;
inline constexpr std::int32_t codecLanguageBegin = 2156;
inline constexpr std::int32_t codecLanguageEnd = 2157;
inline constexpr std::int32_t textPad = 151671;
inline constexpr std::int32_t textBos = 151672;
inline constexpr std::int32_t textEos = 151673;
inline constexpr std::int32_t english = 2050;
inline constexpr std::int32_t german = 2052;
inline constexpr std::int32_t chinese = 2055;
inline constexpr std::int32_t japanese = 2058;
inline constexpr std::int32_t spanish = 2054;
inline constexpr std::int32_t french = 2061;
inline constexpr std::int32_t korean = 2064;
inline constexpr std::int32_t russian = 2069;
inline constexpr std::int32_t italian = 2070;
inline constexpr std::int32_t portuguese = 2071;
inline constexpr std::int32_t beijingDialect = 2074;
inline constexpr std::int32_t sichuanDialect = 2062;

// Codes below this are speech codes that every codebook of the decoder holds; the talker's
// vocabulary above it is control and language ids, which must never reach a codebook.
inline constexpr std::int32_t speechCodeCount = 2048;

// A language name or two-letter code, compared after full Unicode lower-casing and without
// trimming; nothing when unknown.
std::optional<std::int32_t> languageId(std::string_view language);

}  // namespace CodecTokens

// The speaker tables of one model folder's "config.json".
struct SpeakerConfig {
    std::map<std::string, std::int32_t> speakerIds;
    std::map<std::string, std::string> speakerDialects;
    std::map<std::string, std::int32_t> codecLanguageIds;

    bool operator==(const SpeakerConfig&) const = default;
};

// How streamed synthesis cuts generated frames into decoded pieces.
struct StreamingConfig {
    std::int64_t firstChunkFrames = 0;
    std::int64_t chunkFrames = 0;
    std::int64_t decoderLeftContext = 0;

    static const StreamingConfig standard;
    static const StreamingConfig lowLatency;

    bool operator==(const StreamingConfig&) const = default;
};

inline const StreamingConfig StreamingConfig::standard{3, 25, 10};
inline const StreamingConfig StreamingConfig::lowLatency{1, 15, 10};

// The known model repositories; the raw value is the repository id.
enum class TTSModelVariant { Base, CustomVoice };

namespace TTSModelVariants {

inline constexpr std::array<TTSModelVariant, 2> allCases{TTSModelVariant::Base, TTSModelVariant::CustomVoice};
std::string_view rawValue(TTSModelVariant variant);
std::optional<TTSModelVariant> fromRawValue(std::string_view repositoryId);

}  // namespace TTSModelVariants
