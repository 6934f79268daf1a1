#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

// Whole-file reads and writes for tests that prepare or inspect the application's files.
namespace TestFiles {

// The file's bytes; empty when it cannot be read.
QByteArray read(const QString& path);
// Replaces the file with `bytes`; false when it cannot be opened or not all bytes are written.
bool write(const QString& path, const QByteArray& bytes);
// Stands in for a downloaded model folder: each named file in `folder` with the least content
// that passes the downloader's completeness check ("{}", or a checkpoint holding no tensors).
bool writeModelFiles(const QString& folder, std::initializer_list<const char*> names);

}  // namespace TestFiles
