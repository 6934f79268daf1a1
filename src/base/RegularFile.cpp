#include "base/RegularFile.h"
#include "base/RegularFileOpen.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace RegularFile {

Result<QByteArray, ReadError> read(const QString& path, std::optional<qint64> maxBytes, Links links)
{
    const QString name = QFileInfo(path).fileName();
    const auto unreadable = [&](const QString& reason) { return unexpected(ReadError{ReadError::Kind::Unreadable, name + QStringLiteral(": ") + reason}); };
    Result<FileDescriptor, OpenError> opened = open(QFile::encodeName(path).toStdString(), O_RDONLY, links);
    if (!opened) {
        if (opened.error().notAFile()) return unexpected(ReadError{ReadError::Kind::NotAFile, name});
        return unreadable(QString::fromLocal8Bit(std::strerror(opened.error().error)));
    }
    struct stat info {};
    ::fstat(opened->get(), &info);
    QFile file;
    file.open(opened->release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // One byte past the limit tells a file that grew while it was read.
    const bool tooLarge = maxBytes && info.st_size > *maxBytes;
    const QByteArray bytes = tooLarge ? QByteArray() : maxBytes ? file.read(*maxBytes + 1) : file.readAll();
    if (tooLarge || (maxBytes && bytes.size() > *maxBytes)) return unexpected(ReadError{ReadError::Kind::TooLarge, name});
    if (file.error() != QFileDevice::NoError) return unreadable(file.errorString());
    return bytes;
}

}  // namespace RegularFile
