#include "base/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace RegularFile {

Result<QByteArray, ReadError> read(const QString& path, std::optional<qint64> maxBytes)
{
    const QString name = QFileInfo(path).fileName();
    const auto unreadable = [&](const QString& reason) { return unexpected(ReadError{ReadError::Kind::Unreadable, name + QStringLiteral(": ") + reason}); };
    // Non-blocking, so that opening a FIFO returns at once; only a regular file is then read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat info {};
    const int statError = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (statError != 0) return unreadable(QString::fromLocal8Bit(std::strerror(statError)));
    if (!S_ISREG(info.st_mode)) return unexpected(ReadError{ReadError::Kind::NotAFile, name});
    // One byte past the limit tells a file that grew while it was read.
    const bool tooLarge = maxBytes && info.st_size > *maxBytes;
    const QByteArray bytes = tooLarge ? QByteArray() : maxBytes ? file.read(*maxBytes + 1) : file.readAll();
    if (tooLarge || (maxBytes && bytes.size() > *maxBytes)) return unexpected(ReadError{ReadError::Kind::TooLarge, name});
    if (file.error() != QFileDevice::NoError) return unreadable(file.errorString());
    return bytes;
}

}  // namespace RegularFile
