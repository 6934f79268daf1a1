#include "dictation/ModelManager.h"

#include "dictation/ModelFileRecord.h"
#include "platform/crypto/Sha256.h"
#include "platform/net/FileDownloader.h"
#include "base/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcModelManager, "com.parlanscribe.ModelManager")

namespace {

ModelManagerError folderUnusable(const QString& folder)
{
    return ModelManagerError{ModelManagerError::Kind::FolderUnusable, folder};
}

}  // namespace

ModelManager::ModelManager(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->modelsDirectory = AppPaths::dataDirectoryPath();
    m_shared->store = this;
}

ModelManager::~ModelManager()
{
    m_shared->cancel.cancel();
    const std::lock_guard lock(m_shared->mutex);
    m_shared->store = nullptr;
}

QString ModelManager::modelsDirectory() const
{
    return m_shared->modelsDirectory;
}

QString ModelManager::modelPath(const ModelInfo& info) const
{
    return QDir(m_shared->modelsDirectory).filePath(info.filename);
}

QCoro::Task<bool> ModelManager::modelFileExists(ModelInfo info)
{
    // Named before awaiting: the GCC 12 coroutine rule (README).
    auto task = m_executor.run([path = modelPath(info)] { return QFileInfo(path).isFile(); });
    const std::optional<bool> exists = co_await std::move(task);
    co_return exists.value_or(false);
}

QCoro::Task<ModelFileState> ModelManager::modelFileState(ModelInfo info)
{
    // Named before awaiting: the GCC 12 coroutine rule (README).
    auto task = m_executor.run([path = modelPath(info), size = info.sizeBytes, expected = info.expectedSHA256.toLower()] {
        const QFileInfo file(path);
        if (!file.isFile()) return ModelFileState::Missing;
        // Without a digest any file is taken as it is, as ensureModel() takes it.
        if (expected.isEmpty()) return ModelFileState::Verified;
        if (size > 0 && file.size() != size) return ModelFileState::Damaged;
        const std::optional<QString> remembered = ModelFileRecord::rememberedDigest(path);
        if (!remembered) return ModelFileState::Unchecked;
        return *remembered == expected ? ModelFileState::Verified : ModelFileState::Damaged;
    });
    const std::optional<ModelFileState> state = co_await std::move(task);
    co_return state.value_or(ModelFileState::Missing);
}

QCoro::Task<Result<QString, ModelManagerError>> ModelManager::ensureModel(ModelInfo info, ProgressHandler onProgress)
{
    // Nothing of the store is used after the wait: it may be gone by then.
    const QString folder = m_shared->modelsDirectory;
    auto ensuring = m_executor.run([shared = m_shared, info = std::move(info), onProgress = std::move(onProgress)] {
        return ensureModelBlocking(*shared, info, onProgress);
    });
    std::optional<Result<QString, ModelManagerError>> ensured = co_await std::move(ensuring);
    if (!ensured) co_return unexpected(folderUnusable(folder));
    co_return std::move(*ensured);
}

void ModelManager::reportProgress(Shared& shared, const ProgressHandler& onProgress, double fraction)
{
    // Queued, not blocking: a main thread that is tearing the store down must not wait on us.
    const std::lock_guard lock(shared.mutex);
    if (onProgress && shared.store)
        QMetaObject::invokeMethod(shared.store, [onProgress, fraction] { onProgress(fraction); }, Qt::QueuedConnection);
}

void ModelManager::reportDownloading(Shared& shared, bool downloading)
{
    // Queued as the progress is, so the two arrive in the order they happened.
    const std::lock_guard lock(shared.mutex);
    if (ModelManager* store = shared.store)
        QMetaObject::invokeMethod(store, [store, downloading] { emit store->downloadingChanged(downloading); }, Qt::QueuedConnection);
}

std::optional<QString> ModelManager::digestOf(const QString& path)
{
    if (std::optional<QString> remembered = ModelFileRecord::rememberedDigest(path)) return remembered;
    qCInfo(lcModelManager).noquote() << "Checking the model file:" << QFileInfo(path).fileName();
    const auto digest = Sha256::ofFile(path.toStdString());
    if (!digest) return std::nullopt;
    const QString hex = QString::fromStdString(*digest);
    // A refusal is remembered too: a wrong file is not hashed again at every start.
    ModelFileRecord::remember(path, hex);
    return hex;
}

Result<QString, ModelManagerError> ModelManager::ensureModelBlocking(Shared& shared, const ModelInfo& info,
                                                                     const ProgressHandler& onProgress)
{
    const QString& folder = shared.modelsDirectory;
    if (!AppPaths::makePrivateFolder(folder)) {
        qCCritical(lcModelManager).noquote() << "Cannot create the folder" << QFileInfo(folder).fileName();
        return unexpected(folderUnusable(folder));
    }
    const QString destination = QDir(folder).filePath(info.filename);
    const QString expected = info.expectedSHA256.toLower();

    bool refused = false;
    if (QFileInfo::exists(destination)) {
        if (expected.isEmpty() || digestOf(destination) == expected) {
            qCInfo(lcModelManager).noquote() << "Model already exists and verified:" << info.name;
            return destination;
        }
        // Kept until a verified replacement is renamed over it: if the download fails, the user
        // still has the file they had.
        qCCritical(lcModelManager).noquote() << "Existing model failed checksum, re-downloading:" << info.name;
        refused = true;
    }

    qCInfo(lcModelManager).noquote() << "Downloading model:" << info.name << "from" << info.url.toString();
    const qint64 sizeBytes = info.sizeBytes;
    double lastReported = -1;
    FileDownloader::Request request;
    request.url = info.url.toString().toStdString();
    request.destination = destination.toStdString();
    request.expectedSha256 = expected.toStdString();
    request.cancel = &shared.cancel.raised();
    request.access = FileDownloader::Request::Access::Private;
    // Often enough that the fraction shown follows the bytes on a slow link (64 KiB a second).
    request.progressStep = 64 * 1024;
    request.onProgress = [&](std::int64_t received, std::int64_t total) {
        // Without a Content-Length the catalogue's size stands in for the total.
        const double whole = total >= 1 ? static_cast<double>(total) : static_cast<double>(sizeBytes);
        const double fraction = whole > 0 ? std::min(1.0, static_cast<double>(received) / whole) : 0.0;
        // A tenth of a percent at most: a fast link would flood the main thread otherwise.
        if (fraction == lastReported || (std::floor(fraction * 1000) == std::floor(lastReported * 1000) && fraction < 1)) return;
        lastReported = fraction;
        reportProgress(shared, onProgress, fraction);
    };

    // A download from its start, before the first byte: what the user is told of the wait.
    reportDownloading(shared, true);
    auto downloaded = FileDownloader().download(request);
    if (downloaded && lastReported != 1.0) reportProgress(shared, onProgress, 1.0);
    reportDownloading(shared, false);
    if (!downloaded) {
        const DownloadError& error = downloaded.error();
        qCCritical(lcModelManager).nospace().noquote() << "Model download failed (" << logName(error.kind)
                                             << "): " << QString::fromStdString(error.detail);
        ModelManagerError failure = error.kind == DownloadError::Kind::ChecksumMismatch
            ? ModelManagerError{ModelManagerError::Kind::ChecksumMismatch, info.name}
            : ModelManagerError{ModelManagerError::Kind::DownloadFailed, folder, error, sizeBytes};
        // The file the user has is what failed first: say so, not only that the network did.
        if (refused)
            failure = ModelManagerError{ModelManagerError::Kind::FileNotExpected, QDir::toNativeSeparators(destination), std::nullopt, 0,
                                        std::make_shared<const ModelManagerError>(std::move(failure))};
        return unexpected(std::move(failure));
    }
    if (!expected.isEmpty()) ModelFileRecord::remember(destination, QString::fromStdString(downloaded->sha256));
    qCInfo(lcModelManager).noquote() << "Model downloaded and verified:" << info.name;
    return destination;
}
