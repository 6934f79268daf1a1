#pragma once

#include "base/Result.h"
#include "base/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Safe handling of the files the model keeps: atomic replacement, and keeping a file that could
// not be read back out of the way before a save replaces it.
namespace StoredFile {

// Copies kept aside per file; older ones are removed when a new one is kept.
inline constexpr int kMaxAsideCopies = 3;

// Writes to a temporary file in the same folder, checks every write, syncs it and renames it over
// `path`, so a reader sees either the old or the new content, never a part, and a failed write
// (full disk, size limit) leaves the old file as it was. The error is "<file name>: <reason>".
Result<void, QString> writeAtomically(const QString& path, const QByteArray& bytes, AtomicFile::Access access);

// Removes the temporary files an interrupted write of `path` left beside it (a process killed in
// the moment between naming and renaming one); returns how many. For the model's own files, at
// start and when their content is cleared, while none of their writes is under way.
int removeStaleTemporaries(const QString& path);

enum class AsideMode { Move, Copy };

// Keeps the file as "<name>.invalid-<UTC time>" in the same folder (moved, or copied when the
// original must stay in place), readable by the user alone, and returns that file name; none when
// it could not be kept. Only the newest kMaxAsideCopies copies of the file stay.
std::optional<QString> keepAside(const QString& path, AsideMode mode);

// Removes every copy keepAside() made of the file; returns how many were removed.
int removeAsideCopies(const QString& path);

}  // namespace StoredFile
