/*
 * Reads a regular file into memory, up to an optional size limit. The overload taking a path opens
 * the file and hands the descriptor to the other one, which does the reading. Failures come back
 * as ReadError values that name the file without its folder.
 */
#include "base/RegularFile.h"
#include "base/EnglishMessages.h"
#include "base/RegularFileOpen.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

Result<QByteArray, ReadError> read(const QString& path, std::optional<qint64> maxBytes, Links links)
{
    const QString name = QFileInfo(path).fileName();
    Result<FileDescriptor, OpenError> opened = open(QFile::encodeName(path).toStdString(), O_RDONLY, links);
    if (!opened) {
        // Error 0 means no errno was kept, so this case goes first and adds no reason text.
        if (opened.error().notAFile()) return unexpected(ReadError{ReadError::Kind::NotAFile, name});
        return unexpected(ReadError{ReadError::Kind::Unreadable, name + QStringLiteral(": ") + QString::fromStdString(englishErrorText(opened.error().error))});
    }
    return read(*opened, name, maxBytes);
}

Result<QByteArray, ReadError> read(const FileDescriptor& file, const QString& name, std::optional<qint64> maxBytes)
{
    const auto unreadable = [&](const QString& reason) { return unexpected(ReadError{ReadError::Kind::Unreadable, name + QStringLiteral(": ") + reason}); };
    struct stat info {};
    ::fstat(file.get(), &info);
    // One byte past the limit tells a file that grew while it was read.
    const bool tooLarge = maxBytes && info.st_size > *maxBytes;
    if (tooLarge) return unexpected(ReadError{ReadError::Kind::TooLarge, name});
    // With a limit of 10, at most 11 bytes are read: a file that grew from 10 to 50 ends the loop
    // at 11 and is refused below it.
    const qint64 limit = maxBytes ? *maxBytes + 1 : std::numeric_limits<qint64>::max();
    QByteArray bytes;
    char buffer[64 * 1024];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(file.get(), buffer, std::size_t(std::min<qint64>(sizeof buffer, limit - bytes.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(QString::fromStdString(englishErrorText(errno)));
        // The end of the file decides, not the size seen earlier: a file that shrank meanwhile
        // still succeeds.
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    if (maxBytes && bytes.size() > *maxBytes) return unexpected(ReadError{ReadError::Kind::TooLarge, name});
    return bytes;
}

}  // namespace RegularFile
