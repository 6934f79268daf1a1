#pragma once

#include <ggml.h>
#include <gguf.h>

#include <cstddef>
#include <string>

// The bytes of a whole GGUF file whose one tensor holds `dataBytes` bytes derived from `seed`: the
// least a language-model file must be for the store to take it.
inline std::string tinyGguf(std::size_t dataBytes, char seed)
{
    const ggml_init_params params{ggml_tensor_overhead() + dataBytes + 256, nullptr, false};
    ggml_context* context = ggml_init(params);
    ggml_tensor* tensor = ggml_new_tensor_1d(context, GGML_TYPE_I8, static_cast<int64_t>(dataBytes));
    ggml_set_name(tensor, "weights");
    auto* data = static_cast<char*>(tensor->data);
    for (std::size_t i = 0; i < dataBytes; ++i) data[i] = static_cast<char>(seed + i * 31 % 251);
    gguf_context* gguf = gguf_init_empty();
    gguf_set_val_str(gguf, "general.name", "tiny");
    gguf_add_tensor(gguf, tensor);
    std::string bytes(gguf_get_meta_size(gguf), '\0');
    gguf_get_meta_data(gguf, bytes.data());
    bytes.append(data, dataBytes);
    const std::size_t alignment = gguf_get_alignment(gguf);
    bytes.append((alignment - bytes.size() % alignment) % alignment, '\0');
    gguf_free(gguf);
    ggml_free(context);
    return bytes;
}
