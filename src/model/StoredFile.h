#pragma once

#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Safe handling of the files the model keeps: atomic replacement, and keeping a file that could
// not be read back out of the way before a save replaces it.
namespace StoredFile {

// Writes to a temporary file in the same folder, syncs it to disk and renames it over `path`, so a
// reader sees either the old or the new content, never a part. The error is the file system's
// message.
Result<void, QString> writeAtomically(const QString& path, const QByteArray& bytes);

enum class AsideMode { Move, Copy };

// Keeps the file as "<name>.invalid-<UTC time>" in the same folder (moved, or copied when the
// original must stay in place) and returns that file name; none when it could not be kept.
std::optional<QString> keepAside(const QString& path, AsideMode mode);

}  // namespace StoredFile
