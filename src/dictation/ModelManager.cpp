#include "dictation/ModelManager.h"

#include "platform/crypto/Sha256.h"
#include "platform/net/FileDownloader.h"
#include "base/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcModelManager, "com.parlanscribe.ModelManager")

namespace {

ModelManagerError downloadFailed(QString detail)
{
    return ModelManagerError{ModelManagerError::Kind::DownloadFailed, std::move(detail)};
}

}  // namespace

ModelManager::ModelManager(QObject* parent) : QObject(parent), m_modelsDirectory(AppPaths::dataDirectory()) {}

ModelManager::~ModelManager()
{
    m_cancel = true;
}

QString ModelManager::modelPath(const ModelInfo& info) const
{
    return QDir(m_modelsDirectory).filePath(info.filename);
}

QCoro::Task<bool> ModelManager::modelFileExists(ModelInfo info)
{
    // Named before awaiting: the GCC 12 coroutine rule (README).
    auto task = m_executor.run([path = modelPath(info)] { return QFileInfo(path).isFile(); });
    co_return co_await std::move(task);
}

QCoro::Task<Result<QString, ModelManagerError>> ModelManager::ensureModel(ModelInfo info, ProgressHandler onProgress)
{
    // A plain function returning the executor's task, not a coroutine: the GCC 12 coroutine rule
    // (README).
    return m_executor.run(
        [this, info = std::move(info), onProgress = std::move(onProgress)] { return ensureModelBlocking(info, onProgress); });
}

void ModelManager::reportProgress(const ProgressHandler& onProgress, double fraction)
{
    // Queued, not blocking: a main thread that is tearing the store down must not wait on us.
    if (onProgress) QMetaObject::invokeMethod(this, [onProgress, fraction] { onProgress(fraction); }, Qt::QueuedConnection);
}

Result<QString, ModelManagerError> ModelManager::ensureModelBlocking(const ModelInfo& info, const ProgressHandler& onProgress)
{
    if (!QDir().mkpath(m_modelsDirectory))
        return unexpected(downloadFailed(QStringLiteral("Cannot create the folder %1").arg(QFileInfo(m_modelsDirectory).fileName())));
    const QString destination = modelPath(info);
    const QString expected = info.expectedSHA256.toLower();

    if (QFileInfo::exists(destination)) {
        if (expected.isEmpty()) {
            qCInfo(lcModelManager).noquote() << "Model already exists and verified:" << info.name;
            return destination;
        }
        const auto digest = Sha256::ofFile(destination.toStdString());
        if (digest && QString::fromStdString(*digest) == expected) {
            qCInfo(lcModelManager).noquote() << "Model already exists and verified:" << info.name;
            return destination;
        }
        // Kept until a verified replacement is renamed over it: if the download fails, the user
        // still has the model they had.
        qCCritical(lcModelManager).noquote() << "Existing model failed checksum, re-downloading:" << info.name;
    }

    qCInfo(lcModelManager).noquote() << "Downloading model:" << info.name << "from" << info.url.toString();
    const qint64 sizeBytes = info.sizeBytes;
    double lastReported = -1;
    FileDownloader::Request request;
    request.url = info.url.toString().toStdString();
    request.destination = destination.toStdString();
    request.expectedSha256 = expected.toStdString();
    request.cancel = &m_cancel;
    request.onProgress = [&](std::int64_t received, std::int64_t total) {
        // Without a Content-Length the catalogue's size stands in for the total.
        const double whole = total >= 1 ? static_cast<double>(total) : static_cast<double>(sizeBytes);
        const double fraction = whole > 0 ? std::min(1.0, static_cast<double>(received) / whole) : 0.0;
        if (fraction == lastReported) return;
        lastReported = fraction;
        reportProgress(onProgress, fraction);
    };

    auto downloaded = FileDownloader().download(request);
    if (!downloaded) {
        const DownloadError& error = downloaded.error();
        qCCritical(lcModelManager).nospace().noquote() << "Model download failed (" << toString(error.kind)
                                             << "): " << QString::fromStdString(error.detail);
        if (error.kind == DownloadError::Kind::ChecksumMismatch)
            return unexpected(ModelManagerError{ModelManagerError::Kind::ChecksumMismatch, info.name});
        return unexpected(downloadFailed(QString::fromStdString(error.detail)));
    }
    if (lastReported != 1.0) reportProgress(onProgress, 1.0);
    qCInfo(lcModelManager).noquote() << "Model downloaded and verified:" << info.name;
    return destination;
}
