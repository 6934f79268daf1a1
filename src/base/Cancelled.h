#pragma once

#include <exception>

// The one cancellation error of the whole program. Every awaitable operation that was cancelled
// reports this, so any caller can tell a cancellation apart from a failure.
struct Cancelled final : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};
