#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests that prepare or inspect the application's files.
namespace TestFiles {

// The file's bytes; empty when it cannot be read.
QByteArray read(const QString& path);
// Replaces the file with `bytes`; false when it cannot be opened or not all bytes are written.
bool write(const QString& path, const QByteArray& bytes);
// The smallest content the model downloader accepts as the hub's file `name`: an empty checkpoint
// for a ".safetensors" file, else an empty JSON object.
QByteArray placeholderModelFile(const QString& name);

}  // namespace TestFiles
