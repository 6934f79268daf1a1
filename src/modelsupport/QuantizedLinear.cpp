#include "modelsupport/QuantizedLinear.h"

#include "modelsupport/QuantizedWeight.h"

#include <algorithm>

QuantizedLinear::QuantizedLinear(std::int64_t inputDims, std::int64_t outputDims, bool hasBias, int groupSize, int bits)
    : m_groupSize(groupSize), m_bits(bits), m_weight({outputDims, inputDims}),
      m_offsets({inputDims / std::max(1, groupSize), outputDims}, Parameter::Presence::Optional, Parameter::Storage::Float32),
      m_bias({outputDims}, hasBias ? Parameter::Presence::Required : Parameter::Presence::Optional, Parameter::Storage::Float32)
{
    requireQuantizedLayout(inputDims, groupSize, bits);
    registerParameter("weight", m_weight);
    registerParameter("bias", m_bias);
    registerParameter("offsets", m_offsets);
}

Result<void, WeightLoadingError> QuantizedLinear::loadParameters(const WeightMap& weights, const std::string& prefix)
{
    if (auto loaded = loadQuantizedWeight(m_weight, weights, prefix, m_groupSize, m_bits, &m_offsets); !loaded) return loaded;
    const std::string biasKey = joinKey(prefix, "bias");
    auto found = m_bias.loadFrom(weights, biasKey);
    if (!found) return unexpected(std::move(found).error());
    if (!*found && m_bias.isRequired())
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, biasKey});
    return {};
}

ggml_tensor* QuantizedLinear::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    ggml_tensor* cur = ggml_mul_mat(ctx0, m_weight.tensor(), x);
    if (m_offsets.tensor()) {
        // the part of every group's values the Q4_0 blocks leave out: offsets × the group sums of
        // x, as one scaled offset column per group added up (an outer product: long vector
        // operations, where a matrix product would take one short dot product per output)
        ggml_tensor* in = ggml_is_contiguous(x) ? x : ggml_cont(ctx0, x);
        const std::int64_t groups = x->ne[0] / m_groupSize;
        const std::int64_t columns = ggml_nelements(x) / x->ne[0];
        ggml_tensor* sums = ggml_reshape_2d(ctx0, ggml_sum_rows(ctx0, ggml_reshape_3d(ctx0, in, m_groupSize, groups, columns)), groups, columns);
        if (columns > 1) sums = ggml_cont(ctx0, ggml_transpose(ctx0, sums));
        ggml_tensor* offsets = ggml_out_prod(ctx0, m_offsets.tensor(), ggml_reshape_2d(ctx0, sums, columns, groups));
        cur = ggml_add(ctx0, cur, ggml_reshape(ctx0, offsets, cur));
    }
    if (m_bias.tensor()) cur = ggml_add(ctx0, cur, m_bias.tensor());
    return cur;
}
