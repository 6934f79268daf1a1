#pragma once

#include "modelsupport/Module.h"

#include <ggml-backend.h>
#include <ggml-cpp.h>

// The ggml memory holding a module tree's parameters: one context of tensor descriptions and one
// backend buffer. The tensors it hands to the parameters stay valid while it lives; the model
// that owns the modules owns it too.
class ModuleWeights final {
public:
    // Creates a tensor for every parameter that holds data (named by the key it was loaded from),
    // allocates them on `backend` and copies the data over, releasing the host copies. A required
    // parameter without data is `missingRequiredWeight` with its path in the tree.
    static Result<ModuleWeights, WeightLoadingError> upload(Module& root, ggml_backend_t backend);

    std::size_t sizeBytes() const { return m_buffer ? ggml_backend_buffer_get_size(m_buffer.get()) : 0; }

private:
    ggml_context_ptr m_context;
    ggml_backend_buffer_ptr m_buffer;
};
