#include "modelsupport/ModuleWeights.h"

#include <ggml-alloc.h>

#include <algorithm>

namespace {

// The backend's extra buffer type that repacks weights for faster matrix products, when it has
// one that takes `weight` as the first operand of a product with a float vector; nullptr otherwise.
ggml_backend_buffer_type_t repackingType(ggml_backend_t backend, ggml_tensor* weight)
{
    ggml_backend_dev_t device = ggml_backend_get_device(backend);
    if (!device || ggml_n_dims(weight) != 2) return nullptr;
    auto extraTypes = reinterpret_cast<ggml_backend_dev_get_extra_bufts_t>(
        ggml_backend_reg_get_proc_address(ggml_backend_dev_backend_reg(device), "ggml_backend_dev_get_extra_bufts"));
    if (!extraTypes) return nullptr;
    for (ggml_backend_buffer_type_t* type = extraTypes(device); type && *type; ++type) {
        // Asked as the backend's scheduler would: a product whose weight sits in such a buffer.
        ggml_init_params params{2 * ggml_tensor_overhead(), nullptr, true};
        ggml_context_ptr ctx(ggml_init(params));
        ggml_backend_buffer_ptr probe(ggml_backend_buft_alloc_buffer(*type, 0));
        if (!ctx || !probe) continue;
        ggml_tensor w = *weight;
        w.buffer = probe.get();
        w.data = nullptr;
        ggml_tensor* x = ggml_new_tensor_2d(ctx.get(), GGML_TYPE_F32, weight->ne[0], 1);
        ggml_tensor* product = ggml_mul_mat(ctx.get(), &w, x);
        if (ggml_backend_dev_supports_op(device, product)) return *type;
    }
    return nullptr;
}

}  // namespace

std::size_t ModuleWeights::sizeBytes() const
{
    std::size_t total = 0;
    for (const auto* buffer : {&m_buffer, &m_repackBuffer})
        if (*buffer) total += ggml_backend_buffer_get_size(buffer->get());
    return total;
}

Result<ModuleWeights, WeightLoadingError> ModuleWeights::upload(Module& root, ggml_backend_t backend)
{
    std::vector<Parameter*> loaded;
    std::string missing;
    root.visitParameters([&](const std::string& path, Parameter& parameter) {
        if (parameter.hasData()) loaded.push_back(&parameter);
        else if (parameter.isRequired() && missing.empty()) missing = path;
    });
    if (!missing.empty()) return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, missing});

    ModuleWeights weights;
    const ggml_init_params params{std::max<std::size_t>(1, loaded.size()) * ggml_tensor_overhead(), nullptr, true};
    weights.m_context.reset(ggml_init(params));
    weights.m_repackContext.reset(ggml_init(params));
    if (!weights.m_context || !weights.m_repackContext)
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, "cannot create a ggml context"});

    std::vector<ggml_tensor*> tensors;
    ggml_backend_buffer_type_t repackType = nullptr;
    for (Parameter* parameter : loaded) {
        const auto shape = parameter->keptShape();
        if (shape.size() > GGML_MAX_DIMS)
            return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, parameter->key() + ": more than 4 axes"});
        std::int64_t ne[GGML_MAX_DIMS] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < shape.size(); ++i) ne[i] = shape[shape.size() - 1 - i];
        const int dims = static_cast<int>(std::max<std::size_t>(1, shape.size()));
        ggml_tensor* t = ggml_new_tensor(weights.m_context.get(), parameter->type(), dims, ne);
        if (parameter->type() == GGML_TYPE_Q4_0) {
            ggml_backend_buffer_type_t type = repackingType(backend, t);
            if (type && (!repackType || type == repackType)) {
                repackType = type;
                t = ggml_new_tensor(weights.m_repackContext.get(), parameter->type(), dims, ne);
            }
        }
        if (ggml_nbytes(t) != parameter->hostSize())
            return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, parameter->key() + ": data size does not match its shape"});
        ggml_set_name(t, parameter->key().c_str());
        tensors.push_back(t);
    }
    if (tensors.empty()) return weights;

    const WeightLoadingError noMemory{WeightLoadingError::Kind::IncompatibleWeights, "cannot allocate memory for the weights"};
    if (ggml_get_first_tensor(weights.m_context.get())) {
        weights.m_buffer.reset(ggml_backend_alloc_ctx_tensors(weights.m_context.get(), backend));
        if (!weights.m_buffer) return unexpected(noMemory);
        ggml_backend_buffer_set_usage(weights.m_buffer.get(), GGML_BACKEND_BUFFER_USAGE_WEIGHTS);
    }
    if (repackType) {
        weights.m_repackBuffer.reset(ggml_backend_alloc_ctx_tensors_from_buft(weights.m_repackContext.get(), repackType));
        if (!weights.m_repackBuffer) return unexpected(noMemory);
        ggml_backend_buffer_set_usage(weights.m_repackBuffer.get(), GGML_BACKEND_BUFFER_USAGE_WEIGHTS);
    }
    for (std::size_t i = 0; i < tensors.size(); ++i) {
        if (!loaded[i]->copyTo(tensors[i]))
            return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, loaded[i]->key() + ": cannot convert or reorder its data"});
        loaded[i]->attachTensor(tensors[i]);
    }
    return weights;
}
