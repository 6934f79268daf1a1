#pragma once

#include <ggml-backend.h>
#include <ggml-cpp.h>

#include <cstdint>
#include <functional>
#include <vector>

// Builds and runs one ggml graph on the CPU backend for a test: the builder gets a context and
// the input tensors (F32, or I32 where asked) and returns the output, which comes back as floats
// with its shape in ne order.
class GraphRunner final {
public:
    struct Input {
        std::vector<std::int64_t> ne;
        std::vector<float> values;         // F32 input
        std::vector<std::int32_t> ids;     // I32 input when not empty
    };
    struct Output {
        std::vector<std::int64_t> ne;
        std::vector<float> values;
    };

    GraphRunner();
    ggml_backend_t backend() const { return m_backend.get(); }

    Output run(const std::vector<Input>& inputs,
               const std::function<ggml_tensor*(ggml_context*, const std::vector<ggml_tensor*>&)>& build);

private:
    ggml_backend_ptr m_backend;
};

// Normalised mean squared error of `actual` against `expected`, as ggml's backend tests use.
double nmse(const std::vector<float>& actual, const std::vector<float>& expected);
