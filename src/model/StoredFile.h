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
// The reason alone, from writeAtomically()'s error.
QString reasonOf(const QString& error);

// Removes the temporary files an interrupted write of `path` left beside it (a process killed in
// the moment between naming and renaming one); returns how many. For the model's own files, at
// start and when their content is cleared, while none of their writes is under way.
int removeStaleTemporaries(const QString& path);

// Moves the file aside as "<name>.invalid-<UTC time>" in the same folder and returns that name;
// none when it could not be kept. A regular file kept so is made readable by the user alone;
// whatever else stood in its place (a link, a FIFO) is moved as it is, and nothing is changed
// through a link. Only the newest kMaxAsideCopies copies of the file stay.
std::optional<QString> keepAside(const QString& path);

struct AsideCopy {
    QString name;
    bool earlier = false;  // a copy kept before already held these bytes; nothing new was written
};
// Keeps `bytes`, what was read from `path` that must stay in place, as a new copy aside, readable
// by the user alone; when one of the kept copies already holds these very bytes (a file that could
// not be rewritten is read again at the next start), that copy instead. None when it could not be
// kept.
std::optional<AsideCopy> keepCopyAside(const QString& path, const QByteArray& bytes);

// Removes every copy keepAside() made of the file; returns how many were removed.
int removeAsideCopies(const QString& path);
// Whether any copy keepAside() made of the file is there.
bool hasAsideCopies(const QString& path);

}  // namespace StoredFile
