#pragma once

#include <string>

// The names a file of ours is kept aside under, in its own folder, when what stands in its place
// cannot be used: "<name>.invalid-<UTC time>", then "-01", "-02" … within one second, zero-padded
// so that the names sort by age. Qt-free.
namespace AsideName {

// How many names one second offers.
constexpr int kPerSecond = 100;

// "<path>.invalid-<UTC time now>", the first of the second's names.
std::string stem(const std::string& path);
// The `attempt`th name (0 … kPerSecond - 1) of `stem`.
std::string numbered(const std::string& stem, int attempt);

}  // namespace AsideName
