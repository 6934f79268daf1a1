// One decoding step (batch 1) through 1024 → 3072 projections: our Q4_1 repack of MLX 4-bit
// weights against the same layers in ggml's F16, on one thread and on every core. "1 layer" keeps
// the weights in cache; "28 layers" applies 28 distinct matrices, as a step of the talker's 28
// decoder layers does, so the weights stream from memory. Prints one row per configuration and
// the speed-up the repack buys.
#include "modelsupport/WeightRepack.h"

#include <ggml-alloc.h>
#include <ggml-backend.h>
#include <ggml-cpp.h>
#include <ggml-cpu.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kIn = 1024, kOut = 3072;
// Each run of 64 weights in a row shares one scale and one bias, so a row of 1024 has 16 groups
// and the matrix 49,152.
constexpr int kGroup = 64;

// The context owns the tensor headers and the buffer their data; the pointers in `weights` are
// borrowed from both, so they are valid only as long as this struct lives.
struct Layers {
    ggml_context_ptr ctx;
    ggml_backend_buffer_ptr buffer;
    std::vector<ggml_tensor*> weights;
};

// Every layer gets the same bytes but its own storage, so a pass over 28 layers reads 28 separate
// stretches of memory. `data` must already be in the layout of `type` and fill one kIn × kOut
// tensor.
Layers makeLayers(ggml_backend_t backend, ggml_type type, const std::vector<std::uint8_t>& data, int count)
{
    Layers layers;
    // The last argument keeps tensor data out of the context: it has room for `count` headers
    // only, and the weights get their memory from the backend once all the tensors are declared.
    layers.ctx.reset(ggml_init({ggml_tensor_overhead() * static_cast<std::size_t>(count), nullptr, true}));
    for (int i = 0; i < count; ++i) layers.weights.push_back(ggml_new_tensor_2d(layers.ctx.get(), type, kIn, kOut));
    layers.buffer.reset(ggml_backend_alloc_ctx_tensors(layers.ctx.get(), backend));
    for (ggml_tensor* w : layers.weights) ggml_backend_tensor_set(w, data.data(), 0, data.size());
    return layers;
}

// Median time of one matrix-vector product, in microseconds.
double timeStep(ggml_backend_t backend, const Layers& layers, int threads)
{
    ggml_backend_cpu_set_n_threads(backend, threads);
    // 128 headers are ample: 28 layers need 29 tensors, the input and one product each.
    ggml_context_ptr ctx(ggml_init({ggml_tensor_overhead() * 128 + ggml_graph_overhead(), nullptr, true}));
    ggml_tensor* x = ggml_new_tensor_2d(ctx.get(), GGML_TYPE_F32, kIn, 1);
    ggml_set_input(x);
    ggml_cgraph* gf = ggml_new_graph(ctx.get());
    // The products are independent and all read the same x: an output of 3072 values could not
    // feed the next layer's 1024 inputs.
    for (ggml_tensor* w : layers.weights) ggml_build_forward_expand(gf, ggml_mul_mat(ctx.get(), w, x));
    ggml_gallocr_ptr allocr(ggml_gallocr_new(ggml_backend_get_default_buffer_type(backend)));
    // x has no memory until the graph is allocated, so this must come before its values are set.
    ggml_gallocr_alloc_graph(allocr.get(), gf);
    std::vector<float> input(kIn);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i % 17) / 17.0f - 0.5f;
    ggml_backend_tensor_set(x, input.data(), 0, ggml_nbytes(x));

    // Warm up, then time rounds of whole graphs, each round at least 50 ms (the machine is shared).
    ggml_backend_graph_compute(backend, gf);
    std::vector<double> samples;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        int iterations = 0;
        double us = 0;
        do {
            ggml_backend_graph_compute(backend, gf);
            ++iterations;
            us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        } while (us < 50'000);
        // Time per product: three runs of a 28-layer graph in 60,000 us give 60,000 / 3 / 28,
        // about 714 us.
        samples.push_back(us / iterations / static_cast<double>(layers.weights.size()));
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main()
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::uint32_t> word;
    std::uniform_real_distribution<float> unit(0.75f, 1.0f);
    // A 32-bit word packs eight 4-bit codes, hence the division by 8.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(kOut * kIn / 8));
    for (auto& w : words) w = word(rng);
    std::vector<float> scales(static_cast<std::size_t>(kOut * kIn / kGroup)), biases(scales.size());
    for (std::size_t g = 0; g < scales.size(); ++g) {
        // Values a bfloat16 checkpoint holds, exact in fp16.
        scales[g] = ggml_fp16_to_fp32(ggml_fp32_to_fp16(0.01f * unit(rng)));
        // A bias of -8 scales centres the codes: 0 becomes -8 scales, 8 becomes zero and 15
        // becomes 7 scales.
        biases[g] = ggml_fp16_to_fp32(ggml_fp32_to_fp16(-8.0f * scales[g]));
    }
    const AffineQuantizedMatrix matrix{kOut, kIn, kGroup, 4, reinterpret_cast<const std::byte*>(words.data()), scales, biases};
    const RepackedWeight q41 = repackAffineQuantized(matrix);
    if (q41.type != GGML_TYPE_Q4_1) {
        std::fprintf(stderr, "the repack did not produce Q4_1\n");
        return 1;
    }
    // The F16 weights are decoded from the repacked ones, so both sides multiply by the same
    // matrix, up to fp16 rounding.
    std::vector<float> dequantised(static_cast<std::size_t>(kOut * kIn));
    ggml_get_type_traits(GGML_TYPE_Q4_1)->to_float(q41.data.data(), dequantised.data(), kOut * kIn);
    std::vector<std::uint8_t> f16(dequantised.size() * sizeof(ggml_fp16_t));
    ggml_fp32_to_fp16_row(dequantised.data(), reinterpret_cast<ggml_fp16_t*>(f16.data()), static_cast<std::int64_t>(dequantised.size()));

    ggml_backend_ptr backend(ggml_backend_cpu_init());
    // hardware_concurrency may return 0 when the count is unknown; one thread is used then.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("%-12s %-28s %7s %10s %11s %9s\n", "workload", "weights", "threads", "us/layer", "MB/layer", "speed-up");
    for (int count : {1, 28}) {
        const Layers f16Layers = makeLayers(backend.get(), GGML_TYPE_F16, f16, count);
        const Layers q41Layers = makeLayers(backend.get(), GGML_TYPE_Q4_1, q41.data, count);
        const std::string workload = std::to_string(count) + (count == 1 ? " layer" : " layers");
        for (int threads : {1, cores}) {
            const double f16Time = timeStep(backend.get(), f16Layers, threads);
            const double q41Time = timeStep(backend.get(), q41Layers, threads);
            std::printf("%-12s %-28s %7d %10.1f %11.2f %9s\n", workload.c_str(), "ggml F16", threads, f16Time, f16.size() / 1e6, "1.00");
            // The speed-up is F16 time over Q4_1 time, so 400 us against 200 us prints 2.00x, and
            // a value below 1 means the repack is slower.
            std::printf("%-12s %-28s %7d %10.1f %11.2f %8.2fx\n", workload.c_str(), "MLX 4-bit repacked to Q4_1", threads, q41Time,
                        q41.data.size() / 1e6, f16Time / q41Time);
        }
    }
    return 0;
}
