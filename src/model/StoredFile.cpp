#include "model/StoredFile.h"

#include "base/AsideName.h"
#include "base/FileDescriptor.h"
#include "base/L10n.h"
#include "base/RegularFile.h"
#include "base/RegularFileOpen.h"
#include "base/TemporaryRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoredFile {

namespace {

// The copies of `path` kept aside, newest first (their names sort by the UTC time they carry).
QFileInfoList asideCopies(const QString& path)
{
    const QFileInfo info(path);
    QFileInfoList copies = QDir(info.absolutePath())
                               .entryInfoList({info.fileName() + QStringLiteral(".invalid-*")}, QDir::Files | QDir::Hidden, QDir::Name);
    std::reverse(copies.begin(), copies.end());
    return copies;
}

}  // namespace

Result<void, QString> writeAtomically(const QString& path, const QByteArray& bytes, AtomicFile::Access access)
{
    auto written = AtomicFile::write(QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), bytes.size()), access);
    if (!written) return unexpected(QString::fromStdString(written.error()));
    return {};
}

QString reasonOf(const QString& error)
{
    const qsizetype colon = error.indexOf(QStringLiteral(": "));
    return L10n::localisedSystemTexts(colon < 0 ? error : error.mid(colon + 2));
}

int removeStaleTemporaries(const QString& path)
{
    return AtomicFile::removeStaleTemporaries(QFile::encodeName(path).toStdString());
}

namespace {

// The names AsideName gives, from after the newest copy of this second.
class AsideNames {
public:
    explicit AsideNames(const QString& path) : m_stem(AsideName::stem(QFile::encodeName(path).toStdString()))
    {
        // After the newest copy of this second, never in a gap the pruning left, so that the newest
        // copy always sorts last.
        for (int used = AsideName::kPerSecond - 1; used >= 0; --used)
            if (QFileInfo::exists(name(used))) {
                m_next = used + 1;
                break;
            }
    }
    // The next free-looking name; none once they are used up.
    std::optional<QString> next()
    {
        if (m_next >= AsideName::kPerSecond) return std::nullopt;
        return name(m_next++);
    }

private:
    QString name(int attempt) const { return QFile::decodeName(AsideName::numbered(m_stem, attempt).c_str()); }
    std::string m_stem;
    int m_next = 0;
};

// The copy holds the user's text like the file it came from. A link kept aside never carries the
// change to its target.
void restrictToOwner(const QString& kept)
{
    (void)RegularFile::openPrivate(QFile::encodeName(kept).toStdString(), O_RDONLY);
}

// Removes the copies past the newest kMaxAsideCopies; the kept file's name.
QString prunedAfter(const QString& path, const QString& kept)
{
    const QFileInfoList copies = asideCopies(path);
    for (qsizetype i = kMaxAsideCopies; i < copies.size(); ++i) QFile::remove(copies[i].absoluteFilePath());
    return QFileInfo(kept).fileName();
}

}  // namespace

std::optional<QString> keepAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    AsideNames names(path);
    while (const std::optional<QString> target = names.next()) {
        // The entry itself, whatever it is; never over an earlier copy.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(*target).constData(), RENAME_NOREPLACE) == 0) {
            restrictToOwner(*target);
            return prunedAfter(path, *target);
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<AsideCopy> keepCopyAside(const QString& path, const QByteArray& bytes)
{
    for (const QFileInfo& copy : asideCopies(path)) {
        if (copy.size() != bytes.size()) continue;
        const Result<QByteArray, RegularFile::ReadError> held = RegularFile::read(copy.absoluteFilePath(), bytes.size());
        if (held && *held == bytes) return AsideCopy{copy.fileName(), true};
    }
    AsideNames names(path);
    while (const std::optional<QString> target = names.next()) {
        const QByteArray name = QFile::encodeName(*target);
        // Made new, for the user alone from the start, and never through a link.
        Result<FileDescriptor, RegularFile::OpenError> file = RegularFile::openPrivate(name.toStdString(), O_WRONLY | O_CREAT | O_EXCL);
        if (!file) {
            if (file.error().error == EEXIST) continue;
            return std::nullopt;
        }
        if (!AtomicFile::writeAll(file->get(), std::string_view(bytes.constData(), size_t(bytes.size()))) || ::fsync(file->get()) != 0) {
            ::unlink(name.constData());
            return std::nullopt;
        }
        return AsideCopy{prunedAfter(path, *target), false};
    }
    return std::nullopt;
}

int removeAsideCopies(const QString& path)
{
    int removed = 0;
    for (const QFileInfo& copy : asideCopies(path)) removed += QFile::remove(copy.absoluteFilePath()) ? 1 : 0;
    return removed;
}

bool hasAsideCopies(const QString& path)
{
    return !asideCopies(path).isEmpty();
}

}  // namespace StoredFile
