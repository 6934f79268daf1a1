#include "model/StoredFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace StoredFile {

Result<void, QString> writeAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes beside the target, fsyncs and renames on commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return unexpected(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return unexpected(error);
    }
    if (!file.commit()) return unexpected(file.errorString());
    return {};
}

std::optional<QString> keepAside(const QString& path, AsideMode mode)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QStringLiteral(".invalid-") + stamp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = attempt == 0 ? base : base + QLatin1Char('-') + QString::number(attempt);
        if (QFileInfo::exists(target)) continue;
        const bool kept = mode == AsideMode::Move ? QFile::rename(path, target) : QFile::copy(path, target);
        if (kept) return QFileInfo(target).fileName();
        if (!QFileInfo::exists(path)) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace StoredFile
