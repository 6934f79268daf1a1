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

QByteArray placeholderModelFile(const QString& name)
{
    // A checkpoint is its header's length (8 bytes, little-endian) and the header.
    if (name.endsWith(QLatin1String(".safetensors"))) return QByteArray("\x02\0\0\0\0\0\0\0{}", 10);
    return QByteArrayLiteral("{}");
}

}  // namespace TestFiles
