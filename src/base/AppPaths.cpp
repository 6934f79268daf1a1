#include "base/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PARLANSCRIBE_HUB_BASE_URL
#define PARLANSCRIBE_HUB_BASE_URL "https://huggingface.co"
#endif

namespace AppPaths {

bool makePrivateFolder(const QString& dir)
{
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(dir).absolutePath()).toStdString(), made);
    if (made) {
        errno = made.value();
        return false;
    }
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(path.constData(), st.st_mode & 0700);
    return true;
}

bool isOwnFolder(const QString& folder, RegularFile::Links links)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    const int looked = links == RegularFile::Links::Follow ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info);
    return looked == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

QString dataDirectoryPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Parlanscribe"));
}

QString dataDirectory()
{
    const QString dir = dataDirectoryPath();
    // The folder holds dictated text: the user's alone, whatever the umask.
    makePrivateFolder(dir);
    return dir;
}

std::optional<DataFolderRefusal> prepareDataDirectory()
{
    const QString dir = dataDirectoryPath();
    if (!makePrivateFolder(dir)) return DataFolderRefusal{errno};
    // A link the user made to a folder of their own is theirs to make.
    if (!isOwnFolder(dir, RegularFile::Links::Follow)) return DataFolderRefusal{0, true};
    // The effective user's rights, as a save meets them (a read-only file system included).
    if (::faccessat(AT_FDCWD, QFile::encodeName(dir).constData(), W_OK | X_OK, AT_EACCESS) != 0) return DataFolderRefusal{errno};
    return std::nullopt;
}

QString hubBaseUrl()
{
    QString url = qEnvironmentVariable("PARLANSCRIBE_HUB_URL", QStringLiteral(PARLANSCRIBE_HUB_BASE_URL));
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

}  // namespace AppPaths
