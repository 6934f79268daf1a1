/*
 * Normalises x by its root mean square and scales it; ggml_mul repeats the weights over the outer
 * axes.
 */
#include "modelsupport/RMSNorm.h"

RMSNorm::RMSNorm(std::int64_t dims, float eps)
    : weight({dims}, Parameter::Presence::Required, Parameter::Storage::Float32), eps(eps)
{
    registerParameter("weight", weight);
}

ggml_tensor* RMSNorm::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    return ggml_mul(ctx0, ggml_rms_norm(ctx0, x, eps), weight.tensor());
}
