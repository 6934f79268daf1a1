#pragma once

#include "base/RegularFileOpen.h"
#include "base/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reading a whole file that should be a regular one (the program's own data files, a file the user
// picked to import). It is opened without blocking, so a FIFO or a device standing in its place
// cannot hang the caller, and read only when it is a regular file.
namespace RegularFile {

struct ReadError {
    enum class Kind {
        Unreadable,  // missing, no permission, a folder, a read error
        NotAFile,    // a FIFO, socket or device
        TooLarge,    // over the caller's limit
    };
    Kind kind;
    QString detail;  // "<file name>: <reason>" when unreadable; the file name otherwise
};

// `maxBytes` bounds what is read (a file that grows while it is read is caught too); none reads it
// whole. With Links::Refuse a link in the file's place is unreadable.
Result<QByteArray, ReadError> read(const QString& path, std::optional<qint64> maxBytes = std::nullopt,
                                   Links links = Links::Follow);
// The same for a file opened already (by open(), which kept only a regular file), from where its
// offset stands; `name` is the file's name in an error.
Result<QByteArray, ReadError> read(const FileDescriptor& file, const QString& name, std::optional<qint64> maxBytes = std::nullopt);

}  // namespace RegularFile
