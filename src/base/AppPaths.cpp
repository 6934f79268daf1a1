#include "base/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PARLANSCRIBE_HUB_BASE_URL
#define PARLANSCRIBE_HUB_BASE_URL "https://huggingface.co"
#endif

namespace AppPaths {

namespace {

// Makes one folder, the user's alone: the umask can only take from the mode mkdir is given, so
// whatever it took (the owner's own rights under an unusual one) is given back.
bool makeOwnFolder(const char* path)
{
    if (::mkdir(path, 0700) != 0) return false;
    struct stat made {};
    if (::stat(path, &made) == 0 && (made.st_mode & 07777) != 0700) ::chmod(path, 0700);
    return true;
}

}  // namespace

bool makePrivateFolder(const QString& dir)
{
    const std::filesystem::path folder = QFile::encodeName(QDir::cleanPath(QFileInfo(dir).absoluteFilePath())).toStdString();
    // Those missing on the way are made from the top down, each the user's alone: made with the
    // umask's mode (0777 under umask 000), any of them would let others swap the folder below.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path above = folder.parent_path(); above != above.parent_path(); above = above.parent_path()) {
        struct stat st {};
        if (::stat(above.c_str(), &st) == 0) break;
        if (errno != ENOENT) return false;
        missing.push_back(above);
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made)
        if (!makeOwnFolder(made->c_str()) && errno != EEXIST) return false;
    const QByteArray path = QByteArray::fromStdString(folder.string());
    if (makeOwnFolder(path.constData())) return true;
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

namespace {

// Whether a folder's group holds the user alone: the user's primary group, named after the user
// (the private group most systems give each user), listing no other member.
bool groupIsTheUsersAlone(gid_t group)
{
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || user->pw_gid != group) return false;
    const std::string name = user->pw_name;
    const ::group* entry = ::getgrgid(group);
    if (!entry || name != entry->gr_name) return false;
    for (char** member = entry->gr_mem; member && *member; ++member)
        if (name != *member) return false;
    return true;
}

// Whether another user than root can rename, remove or replace what the folder holds.
std::optional<FolderExposure> exposureOf(const struct stat& folder, const std::string& path)
{
    const QString shown = QFile::decodeName(QByteArray::fromStdString(path));
    if (folder.st_uid != 0 && folder.st_uid != ::geteuid()) return FolderExposure{true, shown};
    // The sticky bit leaves each entry to its owner alone, as in /tmp.
    if (folder.st_mode & S_ISVTX) return std::nullopt;
    if ((folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && !groupIsTheUsersAlone(folder.st_gid)))
        return FolderExposure{false, shown};
    return std::nullopt;
}

}  // namespace

std::optional<FolderExposure> exposureAbove(const QString& folder)
{
    // The path as the system resolves it, a name at a time, each link followed where it leads; the
    // folders passed through, up to the one holding `folder`, are looked at.
    std::deque<std::string> left;
    const auto pushFront = [&left](const std::string& path) {
        std::deque<std::string> names;
        std::size_t at = 0;
        while (at <= path.size()) {
            const std::size_t end = std::min(path.find('/', at), path.size());
            if (end > at && path.compare(at, end - at, ".") != 0) names.push_back(path.substr(at, end - at));
            at = end + 1;
        }
        left.insert(left.begin(), names.begin(), names.end());
    };
    pushFront(QFile::encodeName(QFileInfo(folder).absoluteFilePath()).toStdString());
    struct stat info {};
    if (::stat("/", &info) != 0) return std::nullopt;
    if (auto exposure = exposureOf(info, "/")) return exposure;
    std::string at = "/";
    int links = 0;
    while (!left.empty()) {
        const std::string name = std::move(left.front());
        left.pop_front();
        if (name == "..") {
            at = std::filesystem::path(at).parent_path().string();
            continue;
        }
        const std::string next = (at == "/" ? at : at + '/') + name;
        // Not there (yet): whatever is made from here on is the user's, in a folder found safe.
        if (::lstat(next.c_str(), &info) != 0) return std::nullopt;
        if (S_ISLNK(info.st_mode)) {
            // A loop, or an unreadable link, is left to the checks that make and write the folder.
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
            if (++links > 40 || length <= 0) return std::nullopt;
            target.resize(std::size_t(length));
            if (target.front() == '/') at.assign(1, '/');
            pushFront(target);
            continue;
        }
        // The folder itself is looked at by the owner check; a file in its place by the make.
        if (left.empty() || !S_ISDIR(info.st_mode)) return std::nullopt;
        if (auto exposure = exposureOf(info, next)) return exposure;
        at = next;
    }
    return std::nullopt;
}

std::optional<DataFolderRefusal> prepareDataDirectory()
{
    using Kind = DataFolderRefusal::Kind;
    const QString dir = dataDirectoryPath();
    // Before anything is made or written there.
    if (const std::optional<FolderExposure> exposed = exposureAbove(dir))
        return DataFolderRefusal{exposed->othersOwn ? Kind::OthersAbove : Kind::OpenAbove, 0, exposed->folder};
    if (!makePrivateFolder(dir)) return DataFolderRefusal{Kind::CannotMakeOrWrite, errno, {}};
    // A link the user made to a folder of their own is theirs to make.
    if (!isOwnFolder(dir, RegularFile::Links::Follow)) return DataFolderRefusal{Kind::OthersFolder, 0, {}};
    // The effective user's rights, as a save meets them (a read-only file system included).
    if (::faccessat(AT_FDCWD, QFile::encodeName(dir).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return DataFolderRefusal{Kind::CannotMakeOrWrite, errno, {}};
    return std::nullopt;
}

QString hubBaseUrl()
{
    QString url = qEnvironmentVariable("PARLANSCRIBE_HUB_URL", QStringLiteral(PARLANSCRIBE_HUB_BASE_URL));
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

}  // namespace AppPaths
