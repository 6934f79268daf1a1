#include "model/StoredFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

int removeStaleTemporaries(const QString& path)
{
    return AtomicFile::removeStaleTemporaries(QFile::encodeName(path).toStdString());
}

std::optional<QString> keepAside(const QString& path, AsideMode mode)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QStringLiteral(".invalid-") + stamp;
    // Zero-padded so that the names keep sorting by age within one second.
    const auto name = [&](int attempt) {
        return attempt == 0 ? base : base + QLatin1Char('-') + QStringLiteral("%1").arg(attempt, 2, 10, QLatin1Char('0'));
    };
    constexpr int kAttempts = 100;
    // After the newest copy of this second, never in a gap the pruning left, so that the newest
    // copy always sorts last.
    int attempt = 0;
    for (int used = kAttempts - 1; used >= 0; --used)
        if (QFileInfo::exists(name(used))) {
            attempt = used + 1;
            break;
        }
    for (; attempt < kAttempts; ++attempt) {
        const QString target = name(attempt);
        const bool kept = mode == AsideMode::Move ? QFile::rename(path, target) : QFile::copy(path, target);
        if (kept) {
            // The copy holds the user's text like the file it came from.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const QFileInfoList copies = asideCopies(path);
            for (qsizetype i = kMaxAsideCopies; i < copies.size(); ++i) QFile::remove(copies[i].absoluteFilePath());
            return QFileInfo(target).fileName();
        }
        if (!QFileInfo::exists(path)) return std::nullopt;
    }
    return std::nullopt;
}

int removeAsideCopies(const QString& path)
{
    int removed = 0;
    for (const QFileInfo& copy : asideCopies(path)) removed += QFile::remove(copy.absoluteFilePath()) ? 1 : 0;
    return removed;
}

}  // namespace StoredFile
