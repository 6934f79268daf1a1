#pragma once

#include "modelsupport/Module.h"

// A plain embedding table: "weight" (count, dimensions).
class Embedding final : public Module {
public:
    Embedding(std::int64_t count, std::int64_t dimensions);

    // ids: I32 [n] → [dimensions, n]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* ids) const;

    Parameter weight;
};
