/*
 * Checks the configuration records, their JSON form and the small lookup tables beside them. The
 * JSON tests start from an encoded default configuration, damage one spot and expect the decoder
 * to name the key at fault. The others pin defaults and constants that must agree with each other
 * or with a trained model, so a changed number fails here before it spoils any audio.
 */
#include "Qwen3TTS/Qwen3TTSConfig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(Qwen3TTSConfigTest, RoundTripKeepsEveryFieldIncludingArraysAndFloats)
{
    Qwen3TTSConfig config;
    config.talker.numLayers = 3;
    // This value has no exact binary form, so the comparison below holds only if the encoder
    // writes enough digits to read the same float back.
    config.talker.rmsNormEps = 1.5e-7f;
    config.codePredictor.numCodeGroups = 4;
    config.speechTokenizerDecoder.frameRate = 12.5;
    const auto decoded = Qwen3TTSConfigJson::decode(Qwen3TTSConfigJson::encode(config));
    ASSERT_TRUE(decoded) << decoded.error().errorDescription();
    EXPECT_EQ(*decoded, config);
    EXPECT_EQ(decoded->talker.mropeSections, (std::vector<std::int64_t>{24, 20, 20}));
    EXPECT_EQ(decoded->speechTokenizerDecoder.frameRate, 12.5);

    const auto defaults = Qwen3TTSConfigJson::decode(Qwen3TTSConfigJson::encode(Qwen3TTSConfig{}));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(*defaults, Qwen3TTSConfig{});
    EXPECT_EQ(defaults->talker.ropeTheta, 1000000.0f);
    EXPECT_EQ(defaults->talker.rmsNormEps, 1e-6f);
    EXPECT_EQ(defaults->speechTokenizerDecoder.rmsNormEps, 1e-8f);
}

TEST(Qwen3TTSConfigTest, DecodingRequiresEveryKeyAndItsType)
{
    // A key the decoder never reads is still required: defaults are never filled in.
    auto decoder = nlohmann::json::parse(Qwen3TTSConfigJson::encode(SpeechTokenizerDecoderConfig{}));
    decoder.erase("slidingWindow");
    const auto missing = Qwen3TTSConfigJson::decodeSpeechTokenizerDecoder(decoder.dump());
    ASSERT_FALSE(missing);
    // A record decoded by itself reports the bare key; inside the whole configuration the record
    // name is put in front, as the cases below expect.
    EXPECT_EQ(missing.error().key, "slidingWindow");

    struct Case {
        const char* record;
        const char* key;
        nlohmann::json value;  // null: remove the key
    };
    // The cases cover a missing key, a fraction where an integer belongs, a number given as a
    // string, and a fraction inside an integer array. For the array the reported key is that of
    // the array, without the position of the bad element.
    const Case cases[] = {
        {"talker", "mropeSections", nullptr},
        {"talker", "numLayers", 28.5},
        {"talker", "ropeTheta", "1e6"},
        {"codePredictor", "numCodeGroups", nullptr},
        {"speechTokenizerDecoder", "upsampleRates", nlohmann::json::array({8, 5.5})},
    };
    for (const Case& c : cases) {
        // Encoded afresh for each case, so that one damaged key does not carry over into the next.
        auto whole = nlohmann::json::parse(Qwen3TTSConfigJson::encode(Qwen3TTSConfig{}));
        if (c.value.is_null()) whole[c.record].erase(c.key);
        else whole[c.record][c.key] = c.value;
        const auto result = Qwen3TTSConfigJson::decode(whole.dump());
        ASSERT_FALSE(result) << c.record << "." << c.key;
        EXPECT_EQ(result.error().key, std::string(c.record) + "." + c.key);
    }
    auto noRecord = nlohmann::json::parse(Qwen3TTSConfigJson::encode(Qwen3TTSConfig{}));
    noRecord.erase("codePredictor");
    EXPECT_FALSE(Qwen3TTSConfigJson::decode(noRecord.dump()));
    EXPECT_FALSE(Qwen3TTSConfigJson::decode("{not json"));
}

TEST(Qwen3TTSConfigTest, DefaultsGiveOneFrameOf1920Samples)
{
    const SpeechTokenizerDecoderConfig d;
    // The decoder's total upsampling is the product of all its strides. It must equal the sample
    // rate divided by the frame rate, or the audio would have another length than its frames stand
    // for.
    std::int64_t samples = d.upsamplingRatios[0] * d.upsamplingRatios[1];
    for (std::int64_t r : d.upsampleRates) samples *= r;
    EXPECT_EQ(samples, 1920);
    EXPECT_EQ(static_cast<double>(d.sampleRate) / d.frameRate, 1920.0);
}

TEST(Qwen3TTSConfigTest, LanguageLookupIgnoresCaseButNotBlanks)
{
    // Names and short codes share one table and give the same id. Blanks are not trimmed, and an
    // underscore is not the same as a space.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"english", 2050}, {"EN", 2050}, {"En", 2050}, {"en", 2050}, {"german", 2052}, {"de", 2052},
        {"chinese", 2055}, {"zh", 2055}, {"japanese", 2058}, {"ja", 2058}, {"spanish", 2054}, {"es", 2054},
        {"french", 2061}, {"fr", 2061}, {"korean", 2064}, {"ko", 2064}, {"RUSSIAN", 2069}, {"ru", 2069},
        {"italian", 2070}, {"it", 2070}, {"portuguese", 2071}, {"pt", 2071},
        {"beijing_dialect", 2074}, {"Beijing_Dialect", 2074}, {"sichuan_dialect", 2062},
        {" en", std::nullopt}, {"en ", std::nullopt}, {"beijing dialect", std::nullopt}, {"", std::nullopt},
        {"klingon", std::nullopt},
        // Full Unicode lower-casing: "İ" (U+0130) lowers to "i̇", never to a plain "i".
        {"\xC4\xB0T", std::nullopt},
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(CodecTokens::languageId(text), id) << text;
}

TEST(Qwen3TTSConfigTest, VariantsAndStreamingPresets)
{
    EXPECT_EQ(TTSModelVariants::fromRawValue("mlx-community/Qwen3-TTS-12Hz-0.6B-Base-4bit"), TTSModelVariant::Base);
    EXPECT_EQ(TTSModelVariants::fromRawValue("mlx-community/Qwen3-TTS-12Hz-0.6B-CustomVoice-4bit"), TTSModelVariant::CustomVoice);
    EXPECT_EQ(TTSModelVariants::fromRawValue("mlx-community/other"), std::nullopt);
    // The order of the list is fixed too, not only its contents.
    EXPECT_EQ(TTSModelVariants::allCases[0], TTSModelVariant::Base);
    EXPECT_EQ(TTSModelVariants::allCases[1], TTSModelVariant::CustomVoice);
    // The first number is the frame count of the first chunk, the second that of the chunks after
    // it.
    EXPECT_EQ(StreamingConfig::standard, (StreamingConfig{3, 25, 10}));
    EXPECT_EQ(StreamingConfig::lowLatency, (StreamingConfig{1, 15, 10}));
}

}  // namespace
