// Checkpoint headers and their arrays: every array the reader accepts must lie inside the input.
#include "modelsupport/SafetensorsFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    auto weights = SafetensorsFile::parse({bytes, size}, "fuzz.safetensors");
    if (!weights) return 0;
    for (const auto& [name, array] : *weights) {
        if (array.data < bytes || array.data + array.size > bytes + size) std::abort();
        if (static_cast<std::uint64_t>(array.elementCount()) * elementSize(array.dtype) != array.size) std::abort();
    }
    return 0;
}
