#pragma once

#include <QString>

#include <optional>

// Why the file at `path` cannot be a whole GGUF model file (or one whole part of a model in
// parts), in English; none when it can be. The file must begin with the GGUF magic, its header
// must read, and its length must be what the header's tensors take: a file cut off, or with bytes
// after its last tensor's padding, is refused. Reads the header only, never the tensor data.
std::optional<QString> ggufFileProblem(const QString& path);
