#pragma once

#include <functional>

// A fraction from 0 to 1 of a decoding or conversion done. Called on the worker thread that does
// the work: a callback that touches user-interface state must hop to the main thread itself.
using MediaProgress = std::function<void(double fraction)>;
