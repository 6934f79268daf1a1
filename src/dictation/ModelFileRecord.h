#pragma once

#include <QString>

#include <optional>

// What a check of a model file found, kept beside it ("<file>.verified"): the file's size,
// modification and status change times, inode and SHA-256. Hashing the default model takes
// seconds, so a start trusts the record while the file is unchanged; a file that was replaced,
// cut short, touched or rewritten in place (even with its modification time set back) no longer
// matches its record and is hashed again. Main thread or the model store's executor; no state.
namespace ModelFileRecord {

QString recordPath(const QString& modelPath);

// The digest the record holds for the file as it is now; none without a record, or when the
// file's size, times or inode differ from the recorded ones.
std::optional<QString> rememberedDigest(const QString& modelPath);

// Records `digest` (lower-case hex) for the file as it is now. A failure only costs a later hash.
void remember(const QString& modelPath, const QString& digest);

// Drops the record: the next check hashes the file again.
void forget(const QString& modelPath);

}  // namespace ModelFileRecord
