#pragma once

#include "modelsupport/Module.h"

#include <ggml-backend.h>
#include <ggml-cpp.h>

// The ggml memory holding a module tree's parameters: a context of tensor descriptions and a
// backend buffer (two of each when some matrices go to a repacking buffer type). The tensors it hands to the parameters stay valid while it lives; the model
// that owns the modules owns it too.
class ModuleWeights final {
public:
    // Creates a tensor for every parameter that holds data (named by the key it was loaded from),
    // allocates them on `backend` and copies the data over, releasing the host copies. A required
    // parameter without data is `missingRequiredWeight` with its path in the tree.
    static Result<ModuleWeights, WeightLoadingError> upload(Module& root, ggml_backend_t backend);

    std::size_t sizeBytes() const;

private:
    ggml_context_ptr m_context;
    ggml_backend_buffer_ptr m_buffer;
    // Matrices the CPU backend multiplies faster after repacking them into its interleaved layout
    // (Q4_0 on x86 with AVX2): a second context and buffer of the backend's extra buffer type.
    ggml_context_ptr m_repackContext;
    ggml_backend_buffer_ptr m_repackBuffer;
};
