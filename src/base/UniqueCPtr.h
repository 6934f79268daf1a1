#pragma once

#include <memory>

// Owns a C handle and releases it with the library's own free function:
//   UniqueCPtr<AVFormatContext, avformat_free_context> output(context);
template <auto FreeFunction>
struct FunctionDeleter {
    template <typename T>
    void operator()(T* pointer) const
    {
        if (pointer) FreeFunction(pointer);
    }
};

template <typename T, auto FreeFunction>
using UniqueCPtr = std::unique_ptr<T, FunctionDeleter<FreeFunction>>;
