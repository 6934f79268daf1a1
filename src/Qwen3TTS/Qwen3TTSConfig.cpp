/*
 * Converts the model configurations to and from JSON and maps language names and model variants to
 * their identifiers. Decoding parses the text without exceptions, wraps it in a StrictReader and
 * lets the read() overload of the record type pull its fields in turn; the first failure is
 * returned with the dotted path of its key. Encoding goes through the toJson() overloads, which
 * must use the same key names as the read() functions or a round trip fails. Keys that no reader
 * asks for are ignored.
 */
#include "Qwen3TTS/Qwen3TTSConfig.h"

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <utility>

namespace {

using nlohmann::json;

// Reads the fields of one record from a JSON object; the first failure is kept and later reads
// do nothing, so a decoder is a flat list of field reads.
class StrictReader {
public:
    // An empty path stands for the document root. When the value is not an object the error is set
    // at once, so the lookups that follow return early and never touch it.
    StrictReader(const json& object, std::string path) : m_object(object), m_path(std::move(path))
    {
        if (!m_object.is_object()) m_error = ConfigDecodingError{m_path.empty() ? "(root)" : m_path, "expected an object"};
    }

    // On failure `out` keeps its earlier value. A number written with a fraction does not count as
    // an integer, so 24000.0 is rejected where 24000 passes.
    void integer(const char* key, std::int64_t& out)
    {
        if (const json* value = find(key, "an integer", [](const json& v) { return v.is_number_integer(); }))
            out = value->get<std::int64_t>();
    }
    // Integers are accepted as well, so 10000 and 10000.0 read alike.
    void number(const char* key, float& out)
    {
        if (const json* value = find(key, "a number", [](const json& v) { return v.is_number(); }))
            out = static_cast<float>(value->get<double>());
    }
    void number(const char* key, double& out)
    {
        if (const json* value = find(key, "a number", [](const json& v) { return v.is_number(); })) out = value->get<double>();
    }
    void integers(const char* key, std::vector<std::int64_t>& out)
    {
        // Checks all elements before the conversion, so the get() below cannot throw on a mixed
        // array. An empty array passes.
        const json* value = find(key, "an array of integers", [](const json& v) {
            if (!v.is_array()) return false;
            for (const json& e : v)
                if (!e.is_number_integer()) return false;
            return true;
        });
        if (value) out = value->get<std::vector<std::int64_t>>();
    }
    // Decodes a nested object through a reader of its own, whose path extends this one, and then
    // takes over its error. A missing "bits" inside "talker" is thus reported as "talker.bits".
    template <typename Record, typename Decode>
    void record(const char* key, Record& out, Decode decode)
    {
        if (m_error) return;
        const auto it = m_object.find(key);
        if (it == m_object.end()) {
            m_error = ConfigDecodingError{keyPath(key), "missing key"};
            return;
        }
        // A value that is not an object is caught by this constructor; decode still runs, but its
        // reads do nothing.
        StrictReader nested(*it, keyPath(key));
        decode(nested, out);
        if (nested.m_error) m_error = nested.m_error;
    }

    const std::optional<ConfigDecodingError>& error() const { return m_error; }

private:
    std::string keyPath(const char* key) const { return m_path.empty() ? key : m_path + "." + key; }

    // The common path of the field reads: returns a pointer into the parsed document, or null
    // after recording why. A key that is present but null counts as a wrong type, not as missing.
    template <typename Check>
    const json* find(const char* key, const char* expected, Check check)
    {
        if (m_error) return nullptr;
        const auto it = m_object.find(key);
        if (it == m_object.end()) {
            m_error = ConfigDecodingError{keyPath(key), "missing key"};
            return nullptr;
        }
        if (!check(*it)) {
            m_error = ConfigDecodingError{keyPath(key), std::string("expected ") + expected};
            return nullptr;
        }
        return &*it;
    }

    // Held by reference, so the parsed document must outlive the reader.
    const json& m_object;
    std::string m_path;
    std::optional<ConfigDecodingError> m_error;
};

// The decoder-stack fields the talker and the code predictor share, with the same keys.
template <typename Config>
void readStack(StrictReader& r, Config& c)
{
    // The order of reads decides which error is reported: an object lacking both "hiddenSize" and
    // "bits" names "hiddenSize".
    r.integer("hiddenSize", c.hiddenSize);
    r.integer("numLayers", c.numLayers);
    r.integer("numHeads", c.numHeads);
    r.integer("numKVHeads", c.numKVHeads);
    r.integer("headDim", c.headDim);
    r.integer("intermediateSize", c.intermediateSize);
    r.number("ropeTheta", c.ropeTheta);
    r.number("rmsNormEps", c.rmsNormEps);
    r.integer("groupSize", c.groupSize);
    r.integer("bits", c.bits);
}

// Mirrors readStack(): a field added to one has to be added to the other under the same key.
template <typename Config>
json stackJson(const Config& c)
{
    return {{"hiddenSize", c.hiddenSize}, {"numLayers", c.numLayers}, {"numHeads", c.numHeads}, {"numKVHeads", c.numKVHeads},
            {"headDim", c.headDim}, {"intermediateSize", c.intermediateSize}, {"ropeTheta", c.ropeTheta},
            {"rmsNormEps", c.rmsNormEps}, {"groupSize", c.groupSize}, {"bits", c.bits}};
}

void read(StrictReader& r, TalkerConfig& c)
{
    readStack(r, c);
    r.integers("mropeSections", c.mropeSections);
    r.integer("textVocabSize", c.textVocabSize);
    r.integer("textHiddenSize", c.textHiddenSize);
    r.integer("codecVocabSize", c.codecVocabSize);
}

void read(StrictReader& r, CodePredictorConfig& c)
{
    readStack(r, c);
    r.integer("vocabSize", c.vocabSize);
    r.integer("numCodeGroups", c.numCodeGroups);
}

void read(StrictReader& r, SpeechTokenizerDecoderConfig& c)
{
    r.integer("latentDim", c.latentDim);
    r.integer("decoderDim", c.decoderDim);
    r.integer("hiddenSize", c.hiddenSize);
    r.integer("numHeads", c.numHeads);
    r.integer("numKVHeads", c.numKVHeads);
    r.integer("headDim", c.headDim);
    r.integer("numLayers", c.numLayers);
    r.integers("upsampleRates", c.upsampleRates);
    r.integers("upsamplingRatios", c.upsamplingRatios);
    r.integer("numQuantizers", c.numQuantizers);
    r.integer("semanticCodebookSize", c.semanticCodebookSize);
    r.integer("acousticCodebookSize", c.acousticCodebookSize);
    r.integer("codebookDim", c.codebookDim);
    r.integer("slidingWindow", c.slidingWindow);
    r.integer("sampleRate", c.sampleRate);
    r.number("frameRate", c.frameRate);
    r.number("rmsNormEps", c.rmsNormEps);
}

// The lambdas select the overload for each record; `read` alone names several functions, from
// which the Decode type could not be deduced.
void read(StrictReader& r, Qwen3TTSConfig& c)
{
    r.record("talker", c.talker, [](StrictReader& n, TalkerConfig& t) { read(n, t); });
    r.record("codePredictor", c.codePredictor, [](StrictReader& n, CodePredictorConfig& t) { read(n, t); });
    r.record("speechTokenizerDecoder", c.speechTokenizerDecoder, [](StrictReader& n, SpeechTokenizerDecoderConfig& t) { read(n, t); });
}

json toJson(const TalkerConfig& c)
{
    json j = stackJson(c);
    j["mropeSections"] = c.mropeSections;
    j["textVocabSize"] = c.textVocabSize;
    j["textHiddenSize"] = c.textHiddenSize;
    j["codecVocabSize"] = c.codecVocabSize;
    return j;
}

json toJson(const CodePredictorConfig& c)
{
    json j = stackJson(c);
    j["vocabSize"] = c.vocabSize;
    j["numCodeGroups"] = c.numCodeGroups;
    return j;
}

json toJson(const SpeechTokenizerDecoderConfig& c)
{
    // The JSON library turns a braced list into an object when every entry is a pair that starts
    // with a string, so each entry has to keep that form.
    return {{"latentDim", c.latentDim}, {"decoderDim", c.decoderDim}, {"hiddenSize", c.hiddenSize}, {"numHeads", c.numHeads},
            {"numKVHeads", c.numKVHeads}, {"headDim", c.headDim}, {"numLayers", c.numLayers}, {"upsampleRates", c.upsampleRates},
            {"upsamplingRatios", c.upsamplingRatios}, {"numQuantizers", c.numQuantizers},
            {"semanticCodebookSize", c.semanticCodebookSize}, {"acousticCodebookSize", c.acousticCodebookSize},
            {"codebookDim", c.codebookDim}, {"slidingWindow", c.slidingWindow}, {"sampleRate", c.sampleRate},
            {"frameRate", c.frameRate}, {"rmsNormEps", c.rmsNormEps}};
}

// Record picks the read() overload. A partly filled record never leaves this function: it is
// returned only when the reader holds no error.
template <typename Record>
Result<Record, ConfigDecodingError> decodeRecord(std::string_view text)
{
    // The last argument switches exceptions off, so malformed text yields a discarded value
    // instead. Valid JSON of another kind, such as [1], gets past this check and fails in the
    // reader with "expected an object".
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return unexpected(ConfigDecodingError{"(root)", "not valid JSON"});
    Record record;
    StrictReader reader(parsed, {});
    if (!reader.error()) read(reader, record);
    if (reader.error()) return unexpected(*reader.error());
    return record;
}

}  // namespace

namespace Qwen3TTSConfigJson {

// dump() writes compact text with keys in alphabetical order, not in the order toJson() lists
// them.
std::string encode(const TalkerConfig& config) { return toJson(config).dump(); }
std::string encode(const CodePredictorConfig& config) { return toJson(config).dump(); }
std::string encode(const SpeechTokenizerDecoderConfig& config) { return toJson(config).dump(); }

std::string encode(const Qwen3TTSConfig& config)
{
    return json{{"talker", toJson(config.talker)},
                {"codePredictor", toJson(config.codePredictor)},
                {"speechTokenizerDecoder", toJson(config.speechTokenizerDecoder)}}
        .dump();
}

Result<Qwen3TTSConfig, ConfigDecodingError> decode(std::string_view json) { return decodeRecord<Qwen3TTSConfig>(json); }
Result<TalkerConfig, ConfigDecodingError> decodeTalker(std::string_view json) { return decodeRecord<TalkerConfig>(json); }
Result<CodePredictorConfig, ConfigDecodingError> decodeCodePredictor(std::string_view json)
{
    return decodeRecord<CodePredictorConfig>(json);
}
Result<SpeechTokenizerDecoderConfig, ConfigDecodingError> decodeSpeechTokenizerDecoder(std::string_view json)
{
    return decodeRecord<SpeechTokenizerDecoderConfig>(json);
}

}  // namespace Qwen3TTSConfigJson

namespace CodecTokens {

// The whole name must match after lowercasing: "EN" and "English" both give english, while "en-US"
// or a name with surrounding spaces gives nullopt.
std::optional<std::int32_t> languageId(std::string_view language)
{
    static const std::pair<std::string_view, std::int32_t> table[] = {
        {"english", english}, {"en", english},       {"german", german},         {"de", german},
        {"chinese", chinese}, {"zh", chinese},       {"japanese", japanese},     {"ja", japanese},
        {"spanish", spanish}, {"es", spanish},       {"french", french},         {"fr", french},
        {"korean", korean},   {"ko", korean},        {"russian", russian},       {"ru", russian},
        {"italian", italian}, {"it", italian},       {"portuguese", portuguese}, {"pt", portuguese},
        {"beijing_dialect", beijingDialect},         {"sichuan_dialect", sichuanDialect},
    };
    std::string lowered;
    // Lowercasing under the root locale keeps the result independent of the system language;
    // Turkish rules, for one, would turn the "I" of "ITALIAN" into a dotless letter and miss the
    // table.
    icu::UnicodeString::fromUTF8(icu::StringPiece(language.data(), static_cast<std::int32_t>(language.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lowered);
    for (const auto& [name, id] : table)
        if (lowered == name) return id;
    return std::nullopt;
}

}  // namespace CodecTokens

namespace TTSModelVariants {

// With no default case, a compiler can warn when a new variant has no string here.
std::string_view rawValue(TTSModelVariant variant)
{
    switch (variant) {
    case TTSModelVariant::Base: return "mlx-community/Qwen3-TTS-12Hz-0.6B-Base-4bit";
    case TTSModelVariant::CustomVoice: return "mlx-community/Qwen3-TTS-12Hz-0.6B-CustomVoice-4bit";
    }
    return {};
}

// The inverse of rawValue(), found by comparing against each entry of allCases, so a variant has
// to be listed there to be recognised. The comparison is exact, including letter case.
std::optional<TTSModelVariant> fromRawValue(std::string_view repositoryId)
{
    for (TTSModelVariant variant : allCases)
        if (rawValue(variant) == repositoryId) return variant;
    return std::nullopt;
}

}  // namespace TTSModelVariants
