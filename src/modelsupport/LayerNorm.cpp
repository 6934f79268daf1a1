/*
 * Builds graph nodes that normalise x along its innermost axis, then scale by the weight and shift
 * by the bias, both broadcast over the outer axes.
 */
#include "modelsupport/LayerNorm.h"

LayerNorm::LayerNorm(std::int64_t dims, float eps)
    : weight({dims}, Parameter::Presence::Required, Parameter::Storage::Float32),
      bias({dims}, Parameter::Presence::Required, Parameter::Storage::Float32), eps(eps)
{
    registerParameter("weight", weight);
    registerParameter("bias", bias);
}

ggml_tensor* LayerNorm::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    return ggml_add(ctx0, ggml_mul(ctx0, ggml_norm(ctx0, x, eps), weight.tensor()), bias.tensor());
}
