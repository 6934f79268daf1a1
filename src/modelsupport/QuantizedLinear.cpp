/*
 * Multiplies by a matrix loaded from affine-quantized parts and adds a bias where one was loaded.
 * The constructor checks the layout and registers both parameters, loadParameters fills them, and
 * forward then reads their tensors.
 */
#include "modelsupport/QuantizedLinear.h"

#include "modelsupport/QuantizedWeight.h"

QuantizedLinear::QuantizedLinear(std::int64_t inputDims, std::int64_t outputDims, bool hasBias, int groupSize, int bits)
    : m_groupSize(groupSize), m_bits(bits), m_weight({outputDims, inputDims}),
      m_bias({outputDims}, hasBias ? Parameter::Presence::Required : Parameter::Presence::Optional, Parameter::Storage::Float32)
{
    requireQuantizedLayout(inputDims, groupSize, bits);
    registerParameter("weight", m_weight);
    registerParameter("bias", m_bias);
}

Result<void, WeightLoadingError> QuantizedLinear::loadParameters(const WeightMap& weights, const std::string& prefix)
{
    if (auto loaded = loadQuantizedWeight(m_weight, weights, prefix, m_groupSize, m_bits); !loaded) return loaded;
    const std::string biasKey = joinKey(prefix, "bias");
    auto found = m_bias.loadFrom(weights, biasKey);
    if (!found) return unexpected(std::move(found).error());
    // A missing bias fails the load only when hasBias was set. Otherwise forward tests the tensor
    // and leaves out the addition.
    if (!*found && m_bias.isRequired())
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, biasKey});
    return {};
}

ggml_tensor* QuantizedLinear::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    // ggml_mul_mat contracts the innermost axis of both operands, so x must have inputDims there.
    ggml_tensor* cur = ggml_mul_mat(ctx0, m_weight.tensor(), x);
    if (m_bias.tensor()) cur = ggml_add(ctx0, cur, m_bias.tensor());
    return cur;
}
