#include "dictation/ModelFileRecord.h"

#include "base/AtomicFile.h"
#include "base/RegularFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcModelFileRecord, "com.parlanscribe.ModelFileRecord")

namespace {

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}

// The modification time can be set back by any tool (touch, cp -p, rsync), so a file rewritten
// in place could pass for the one that was checked. Its status change time can't be set at all,
// and it moves with every write; the inode tells a file put in the place of another.
struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds: finer than a copy in the same second
    qint64 changed = 0;   // status change time, nanoseconds
    qint64 inode = 0;

    static std::optional<FileStamp> of(const QString& path)
    {
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
        return FileStamp{qint64(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim),
                         qint64(status.st_ino)};
    }
    QJsonObject toJson() const
    {
        return {{QStringLiteral("size"), size},
                {QStringLiteral("modified"), modified},
                {QStringLiteral("changed"), changed},
                {QStringLiteral("inode"), inode}};
    }
    // A record written before it held every field matches nothing: the file is hashed once more.
    bool matches(const QJsonObject& record) const
    {
        const QJsonObject fields = toJson();
        for (auto field = fields.begin(); field != fields.end(); ++field)
            if (!record.contains(field.key()) || record.value(field.key()).toInteger(-1) != field.value().toInteger())
                return false;
        return true;
    }
};

}  // namespace

namespace ModelFileRecord {

QString recordPath(const QString& modelPath)
{
    return modelPath + QStringLiteral(".verified");
}

std::optional<QString> rememberedDigest(const QString& modelPath)
{
    const std::optional<FileStamp> stamp = FileStamp::of(modelPath);
    if (!stamp) return std::nullopt;
    // Read only when it is a regular file: a FIFO in its place would block the model store.
    const Result<QByteArray, RegularFile::ReadError> bytes = RegularFile::read(recordPath(modelPath), 4096);
    if (!bytes) return std::nullopt;
    const QJsonObject record = QJsonDocument::fromJson(*bytes).object();
    const QString digest = record.value(QLatin1String("sha256")).toString();
    if (digest.size() != 64 || !stamp->matches(record)) return std::nullopt;
    return digest;
}

void remember(const QString& modelPath, const QString& digest)
{
    const std::optional<FileStamp> stamp = FileStamp::of(modelPath);
    if (!stamp) return;
    QJsonObject record = stamp->toJson();
    record.insert(QStringLiteral("sha256"), digest.toLower());
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    auto written = AtomicFile::write(recordPath(modelPath).toStdString(), bytes.toStdString(), AtomicFile::Access::Private);
    if (!written)
        qCWarning(lcModelFileRecord).noquote() << "Cannot record the model check:" << QString::fromStdString(written.error());
}

void forget(const QString& modelPath)
{
    QFile::remove(recordPath(modelPath));
}

}  // namespace ModelFileRecord
