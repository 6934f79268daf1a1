#include "dictation/ModelFileRecord.h"

#include "base/AtomicFile.h"
#include "base/RegularFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcModelFileRecord, "com.parlanscribe.ModelFileRecord")

namespace {

struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0;  // nanoseconds of the file clock: finer than a copy in the same second
};

std::optional<FileStamp> stampOf(const QString& modelPath)
{
    const std::filesystem::path path = modelPath.toStdString();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return FileStamp{qint64(size), qint64(modified.time_since_epoch().count())};
}

}  // namespace

namespace ModelFileRecord {

QString recordPath(const QString& modelPath)
{
    return modelPath + QStringLiteral(".verified");
}

std::optional<QString> rememberedDigest(const QString& modelPath)
{
    const std::optional<FileStamp> stamp = stampOf(modelPath);
    if (!stamp) return std::nullopt;
    // Read only when it is a regular file: a FIFO in its place would block the model store.
    const Result<QByteArray, RegularFile::ReadError> bytes = RegularFile::read(recordPath(modelPath), 4096);
    if (!bytes) return std::nullopt;
    const QJsonObject record = QJsonDocument::fromJson(*bytes).object();
    const QString digest = record.value(QLatin1String("sha256")).toString();
    if (digest.size() != 64 || record.value(QLatin1String("size")).toInteger(-1) != stamp->size
        || record.value(QLatin1String("modified")).toInteger(-1) != stamp->modified)
        return std::nullopt;
    return digest;
}

void remember(const QString& modelPath, const QString& digest)
{
    const std::optional<FileStamp> stamp = stampOf(modelPath);
    if (!stamp) return;
    const QJsonObject record{{QStringLiteral("size"), stamp->size},
                             {QStringLiteral("modified"), stamp->modified},
                             {QStringLiteral("sha256"), digest.toLower()}};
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
