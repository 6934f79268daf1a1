#include "TestFiles.h"

#include <QFile>

namespace TestFiles {

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeModelFiles(const QString& folder, std::initializer_list<const char*> names)
{
    // A checkpoint is an 8-byte little-endian header length followed by its JSON header.
    const QByteArray emptyCheckpoint = QByteArray::fromHex("0200000000000000") + "{}";
    for (const char* name : names) {
        const QString file = QString::fromUtf8(name);
        if (!write(folder + QLatin1Char('/') + file, file.endsWith(QLatin1String(".safetensors")) ? emptyCheckpoint : QByteArray("{}")))
            return false;
    }
    return true;
}

}  // namespace TestFiles
