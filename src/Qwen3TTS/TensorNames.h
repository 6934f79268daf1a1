#pragma once

// Checkpoint tensor names of the talker and the code predictor, "%d" standing for a layer or
// table index. The key mapping and the modules' registered names both come from here, so a
// member always holds the tensor its name says.
namespace TensorNames {

inline constexpr const char* talkerPrefix = "talker.";
inline constexpr const char* codePredictorPrefix = "talker.code_predictor.";

// Below the talker's prefix.
inline constexpr const char* talkerCodecEmbedding = "model.codec_embedding";
inline constexpr const char* talkerTextEmbedding = "model.text_embedding";
inline constexpr const char* talkerTextProjectionFc1 = "text_projection.linear_fc1";
inline constexpr const char* talkerTextProjectionFc2 = "text_projection.linear_fc2";
inline constexpr const char* talkerCodecHead = "codec_head";
inline constexpr const char* talkerNorm = "model.norm";

// Below either network's prefix.
inline constexpr const char* layer = "model.layers.%d";

// Below the code predictor's prefix.
inline constexpr const char* predictorCodecEmbedding = "model.codec_embedding.%d";
inline constexpr const char* predictorNorm = "model.norm";
inline constexpr const char* predictorLmHead = "lm_head.%d";

// Below a decoder layer.
inline constexpr const char* attnQ = "self_attn.q_proj";
inline constexpr const char* attnK = "self_attn.k_proj";
inline constexpr const char* attnV = "self_attn.v_proj";
inline constexpr const char* attnOut = "self_attn.o_proj";
inline constexpr const char* attnQNorm = "self_attn.q_norm";
inline constexpr const char* attnKNorm = "self_attn.k_norm";
inline constexpr const char* inputNorm = "input_layernorm";
inline constexpr const char* postAttentionNorm = "post_attention_layernorm";
inline constexpr const char* mlp = "mlp";

}  // namespace TensorNames
