/*
 * Moves the data of a loaded module tree into one backend buffer. It collects the parameters that
 * hold data, describes a tensor for each, allocates them together, then copies and attaches them
 * one by one. Loading must come first, and the returned object must outlive every use of the
 * tensors.
 */
#include "modelsupport/ModuleWeights.h"

#include <ggml-alloc.h>

#include <algorithm>

Result<ModuleWeights, WeightLoadingError> ModuleWeights::upload(Module& root, ggml_backend_t backend)
{
    std::vector<Parameter*> loaded;
    std::string missing;
    root.visitParameters([&](const std::string& path, Parameter& parameter) {
        // Only the first missing path is kept, since visiting cannot stop early.
        if (parameter.hasData()) loaded.push_back(&parameter);
        else if (parameter.isRequired() && missing.empty()) missing = path;
    });
    if (!missing.empty()) return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, missing});

    ModuleWeights weights;
    // The last field is no_alloc: the context holds only tensor descriptions, so its size is a
    // count times the overhead, with room for at least one.
    const ggml_init_params params{std::max<std::size_t>(1, loaded.size()) * ggml_tensor_overhead(), nullptr, true};
    weights.m_context.reset(ggml_init(params));
    if (!weights.m_context)
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, "cannot create a ggml context"});

    std::vector<ggml_tensor*> tensors;
    for (Parameter* parameter : loaded) {
        const auto shape = parameter->keptShape();
        if (shape.size() > GGML_MAX_DIMS)
            return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, parameter->key() + ": more than 4 axes"});
        std::int64_t ne[GGML_MAX_DIMS] = {1, 1, 1, 1};
        // ggml lists the innermost axis first, so a kept shape (1000, 64) becomes ne {64, 1000, 1,
        // 1}.
        for (std::size_t i = 0; i < shape.size(); ++i) ne[i] = shape[shape.size() - 1 - i];
        ggml_tensor* t = ggml_new_tensor(weights.m_context.get(), parameter->type(), static_cast<int>(std::max<std::size_t>(1, shape.size())), ne);
        if (ggml_nbytes(t) != parameter->hostSize())
            return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, parameter->key() + ": data size does not match its shape"});
        ggml_set_name(t, parameter->key().c_str());
        tensors.push_back(t);
    }
    // With no tensors the allocation would return null, which would be mistaken for running out of
    // memory.
    if (tensors.empty()) return weights;

    weights.m_buffer.reset(ggml_backend_alloc_ctx_tensors(weights.m_context.get(), backend));
    if (!weights.m_buffer)
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, "cannot allocate memory for the weights"});
    ggml_backend_buffer_set_usage(weights.m_buffer.get(), GGML_BACKEND_BUFFER_USAGE_WEIGHTS);
    for (std::size_t i = 0; i < tensors.size(); ++i) {
        // Both lists were filled in the same order, so index i pairs a parameter with its tensor.
        if (!loaded[i]->copyTo(tensors[i]))
            return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, loaded[i]->key() + ": cannot convert or reorder its data"});
        loaded[i]->attachTensor(tensors[i]);
    }
    return weights;
}
