/*
 * Runs a small ggml graph in a fixed order: describe the tensors, let the caller build on them,
 * allocate, fill the inputs, compute, copy the result out. Tensors have no memory until the graph
 * is allocated, so a builder can record operations but not touch data.
 */
#include "GraphRunner.h"

#include <ggml-alloc.h>
#include <ggml-cpu.h>

GraphRunner::GraphRunner() : m_backend(ggml_backend_cpu_init()) {}

GraphRunner::Output GraphRunner::run(const std::vector<Input>& inputs,
                                     const std::function<ggml_tensor*(ggml_context*, const std::vector<ggml_tensor*>&)>& build)
{
    // The final `true` is no_alloc: the context holds only tensor and graph descriptions.
    const ggml_init_params params{ggml_tensor_overhead() * GGML_DEFAULT_GRAPH_SIZE + ggml_graph_overhead(), nullptr, true};
    ggml_context_ptr ctx(ggml_init(params));
    std::vector<ggml_tensor*> tensors;
    for (const auto& input : inputs) {
        ggml_tensor* t = ggml_new_tensor(ctx.get(), input.ids.empty() ? GGML_TYPE_F32 : GGML_TYPE_I32,
                                         static_cast<int>(input.ne.size()), input.ne.data());
        ggml_set_input(t);
        tensors.push_back(t);
    }
    ggml_tensor* out = build(ctx.get(), tensors);
    ggml_set_output(out);
    ggml_cgraph* gf = ggml_new_graph(ctx.get());
    // Collects only what `out` depends on, so an input the builder ignores would get no memory to
    // be filled.
    ggml_build_forward_expand(gf, out);

    ggml_gallocr_ptr allocr(ggml_gallocr_new(ggml_backend_get_default_buffer_type(m_backend.get())));
    ggml_gallocr_alloc_graph(allocr.get(), gf);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Copies as many bytes as the shape implies, so the vector must hold the product of `ne`
        // elements.
        if (inputs[i].ids.empty()) ggml_backend_tensor_set(tensors[i], inputs[i].values.data(), 0, ggml_nbytes(tensors[i]));
        else ggml_backend_tensor_set(tensors[i], inputs[i].ids.data(), 0, ggml_nbytes(tensors[i]));
    }
    ggml_backend_graph_compute(m_backend.get(), gf);

    Output result;
    result.ne.assign(out->ne, out->ne + GGML_MAX_DIMS);
    // Sized in floats but filled by byte count, so the output has to be contiguous F32.
    result.values.resize(static_cast<std::size_t>(ggml_nelements(out)));
    ggml_backend_tensor_get(out, result.values.data(), 0, ggml_nbytes(out));
    return result;
}

// Expected {3, 4} against actual {3, 5} gives 1 / 25 = 0.04; an all-zero expectation yields the
// plain squared error. `actual` needs at least as many values as `expected`.
double nmse(const std::vector<float>& actual, const std::vector<float>& expected)
{
    double err = 0, norm = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double d = static_cast<double>(actual[i]) - expected[i];
        err += d * d;
        norm += static_cast<double>(expected[i]) * expected[i];
    }
    return norm > 0 ? err / norm : err;
}
