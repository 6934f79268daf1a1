/*
 * Keeps summarisation models as files in one folder and tells which of them are complete there. A
 * download ties the caller's token to a flag and hands a job to the download worker, where
 * downloadBlocking() clears leftovers, then walks the model's files, skipping good ones and
 * fetching the rest. Progress returns to the store's thread through queued calls. Look-ups and
 * deletions work on copies of the folder path, whereas a download job uses the store itself, which
 * must therefore outlive it. Failed downloads and deletions come back as LLMModelManagerError.
 */
#include "summarization/LLMModelManager.h"

#include "platform/crypto/Sha256.h"
#include "platform/net/FileDownloader.h"
#include "platform/net/HubAnswer.h"
#include "base/AppPaths.h"
#include "base/EnglishMessages.h"
#include "summarization/GgufFileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

Q_LOGGING_CATEGORY(lcLLMModelManager, "com.parlanscribe.LLMModelManager")

namespace {

LLMModelManagerError managerError(LLMModelManagerError::Kind kind, QString detail = {})
{
    return LLMModelManagerError{kind, std::move(detail)};
}

// An unknown or zero whole gives 0 rather than a division by zero, and a part beyond the whole is
// held at 1: 50 of 200 gives 0.25, 300 of 200 gives 1.
double fractionOf(std::int64_t part, std::int64_t whole)
{
    if (whole < 1) return 0.0;
    return std::min(1.0, static_cast<double>(part) / static_cast<double>(whole));
}

}  // namespace

LLMModelManager::LLMModelManager(QObject* parent) : LLMModelManager(defaultModelsDirectory(), parent) {}

// The look-ups are built from the member, not the parameter, which has been moved from by then;
// this relies on m_modelsDirectory being declared before m_lookups.
LLMModelManager::LLMModelManager(QString modelsDirectory, QObject* parent)
    : QObject(parent), m_modelsDirectory(std::move(modelsDirectory)), m_lookups(m_modelsDirectory)
{
}

LLMModelManager::~LLMModelManager()
{
    // Raised before the members are destroyed: a transfer that sees its flag stops early, so the
    // download executor's end does not have to wait for gigabytes to arrive.
    for (const CancelFlag& cancel : m_runningDownloads) cancel.cancel();
}

QString LLMModelManager::defaultModelsDirectory()
{
    return QDir(AppPaths::dataDirectoryPath()).filePath(QStringLiteral("llm-models"));
}

namespace {

// Takes the folder as an argument instead of reading the store, so workers can call it with a
// copy. One file that is missing or fails the GGUF check makes the whole model absent.
std::optional<QString> modelPathIn(const QString& directory, const LLMModelInfo& model)
{
    const QDir dir(directory);
    for (const LLMModelFile& file : model.allFiles()) {
        const QString path = dir.filePath(file.filename);
        if (!QFileInfo::exists(path) || ggufFileProblem(path)) return std::nullopt;
    }
    return dir.filePath(model.filename);
}

}  // namespace

std::optional<QString> LLMModelManager::modelPath(const LLMModelInfo& model) const
{
    return modelPathIn(m_modelsDirectory, model);
}

QSet<QString> LLMModelManager::presentModelIds(const QString& directory)
{
    QSet<QString> ids;
    for (const LLMModelInfo& model : LLMModelInfo::availableModels())
        if (modelPathIn(directory, model)) ids.insert(model.id);
    return ids;
}

// The folder and the id are copied into the look, so the worker reads no member of the store. An
// unknown id and an incomplete model both give an empty optional; a folder that stays silent is
// the error side of the result.
QCoro::Task<Result<std::optional<QString>, FolderNoAnswer>> LLMModelManager::findModel(QString modelId)
{
    // A plain function returning the look's task, not a coroutine: the GCC 12 coroutine rule
    // (README).
    return m_lookups.run([directory = m_modelsDirectory, modelId]() -> std::optional<QString> {
        const std::optional<LLMModelInfo> model = LLMModelInfo::find(modelId);
        return model ? modelPathIn(directory, *model) : std::nullopt;
    });
}

QCoro::Task<Result<QString, LLMModelManagerError>> LLMModelManager::downloadModel(LLMModelInfo model,
    ProgressHandler onProgress, CancellationToken cancel)
{
    // Copies of this flag go to the token's callback, to m_runningDownloads and to the job, so
    // either the caller or the store's destructor can stop the same transfer.
    const CancelFlag flag;
    // A token cancelled before the call raises the flag at once, and the job then stops at its
    // first file.
    if (cancel.isCancelled()) flag.cancel();
    // Held in a local for the whole wait, because the registration has to last as long as the job
    // can be cancelled.
    const auto registration = cancel.onCancel([flag] { flag.cancel(); });
    QPointer self(this);
    m_runningDownloads.push_back(flag);
    auto download = runDownload(DownloadJob{std::move(model), std::move(onProgress), flag});
    auto result = co_await std::move(download);
    // The store may be destroyed while this coroutine is suspended, so its list is touched only
    // after the check; the result is a local and can be returned either way.
    if (self) std::erase(self->m_runningDownloads, flag);
    co_return result;
}

QCoro::Task<Result<QString, LLMModelManagerError>> LLMModelManager::runDownload(DownloadJob job)
{
    // A plain function returning the executor's task, not a coroutine: the GCC 12 coroutine rule
    // (README).
    return m_downloads.run([this, job = std::move(job)] { return downloadBlocking(job); });
}

// Called on the download worker. The handler is copied into the queued call, as the job may be
// over when it runs, and using the store as context drops calls still queued when the store is
// destroyed.
void LLMModelManager::reportProgress(const ProgressHandler& onProgress, double fraction)
{
    // Queued, not blocking: a main thread that is tearing the store down must not wait on us.
    if (onProgress)
        QMetaObject::invokeMethod(this, [onProgress, fraction] { onProgress(std::min(fraction, 1.0)); }, Qt::QueuedConnection);
}

// Runs on the download worker and blocks until the model is complete or a step fails. Files
// finished before a failure stay, except after a checksum mismatch, so a later call resumes with
// the first file that is not whole.
Result<QString, LLMModelManagerError> LLMModelManager::downloadBlocking(const DownloadJob& job)
{
    using Kind = LLMModelManagerError::Kind;
    const LLMModelInfo& model = job.model;
    const QDir dir(m_modelsDirectory);
    if (!AppPaths::makePrivateFolder(m_modelsDirectory)) {
        qCCritical(lcLLMModelManager).noquote() << "Cannot create the folder" << dir.dirName();
        return unexpected(managerError(Kind::FolderUnusable, m_modelsDirectory));
    }
    // What an interrupted download left goes first, whichever file it was writing.
    if (auto cleared = removeLeftoverParts(m_modelsDirectory, model); !cleared) return unexpected(std::move(cleared).error());

    const std::int64_t total = model.totalSizeBytes();
    // Counts catalogue sizes, not the bytes really received, so that it stays on the same scale as
    // the total.
    std::int64_t done = 0;
    // No fraction is negative, so the first report always passes the duplicate check.
    double lastReported = -1;
    auto report = [&](double fraction) {
        if (fraction == lastReported) return;
        lastReported = fraction;
        reportProgress(job.onProgress, fraction);
    };
    // Lower case, because the digest is compared as plain text further down.
    const std::string expectedDigest = model.expectedSHA256.toLower().toStdString();
    bool mainVerified = false;

    const QList<LLMModelFile> files = model.allFiles();
    for (qsizetype index = 0; index < files.size(); ++index) {
        const LLMModelFile& file = files.at(index);
        // Covers the time between files; during a transfer the downloader watches the same flag
        // through the request.
        if (job.cancel.isCancelled()) return unexpected(managerError(Kind::Cancelled));
        const QString destination = dir.filePath(file.filename);
        if (QFileInfo::exists(destination)) {
            const std::optional<QString> problem = ggufFileProblem(destination);
            if (!problem) {
                // A present file counts in full: with files of 4 and 6 GB, finding the first one
                // moves the bar straight to 0.4.
                done += file.sizeBytes;
                report(fractionOf(done, total));
                qCInfo(lcLLMModelManager).noquote() << "LLM model part already exists:" << file.filename;
                continue;
            }
            // Replaced by the download only once a whole file has arrived.
            qCWarning(lcLLMModelManager).noquote() << "LLM model part present but unusable, downloading it again:"
                                                   << file.filename << "-" << *problem;
        }

        qCInfo(lcLLMModelManager).noquote() << "Downloading:" << file.filename << "from" << file.url.toString();
        const std::int64_t before = done;
        const std::int64_t catalogueSize = file.sizeBytes;
        FileDownloader::Request request;
        request.url = file.url.toString().toStdString();
        request.destination = destination.toStdString();
        // The catalogue has one digest, for the main file, which this code takes to be the first
        // entry of allFiles(). An empty digest leaves the check out.
        if (index == 0) request.expectedSha256 = expectedDigest;
        request.cancel = &job.cancel.raised();
        request.access = FileDownloader::Request::Access::Private;
        // Judges the temporary file before it is renamed. The hub's answer is examined first, so a
        // wrong response is named as such rather than as a broken GGUF file.
        request.verify = [](const std::filesystem::path& body, const Downloaded& answer) -> std::optional<std::string> {
            if (auto problem = hubAnswerProblem(answer)) return problem;
            if (auto problem = ggufFileProblem(QString::fromStdString(body.string()))) return problem->toStdString();
            return std::nullopt;
        };
        // Captures locals by reference, which holds because download() returns before they leave
        // scope.
        request.onProgress = [&](std::int64_t received, std::int64_t announced) {
            // Without a Content-Length the catalogue's size stands in for the file's.
            const double fileFraction = fractionOf(received, announced >= 1 ? announced : catalogueSize);
            // Scales the file's own fraction to its catalogue size, so a differing announced
            // length cannot distort the total. With 500 of 2000 announced bytes and a catalogue
            // size of 1000, this is 250; after 1000 earlier bytes of a 4000 total, the report is
            // 0.3125.
            const auto bytes = static_cast<std::int64_t>(std::trunc(fileFraction * static_cast<double>(catalogueSize)));
            report(fractionOf(before + bytes, total));
        };
        auto downloaded = FileDownloader().download(request);
        if (!downloaded) {
            const DownloadError& error = downloaded.error();
            if (error.kind == DownloadError::Kind::Cancelled) {
                qCInfo(lcLLMModelManager).noquote() << "Download cancelled:" << file.filename;
                return unexpected(managerError(Kind::Cancelled));
            }
            qCCritical(lcLLMModelManager).nospace().noquote() << "Download of " << file.filename << " failed ("
                                                              << logName(error.kind) << "): " << QString::fromStdString(error.detail);
            // The other parts go too, including those that were already there, so the next
            // download starts the model from nothing.
            if (error.kind == DownloadError::Kind::ChecksumMismatch) {
                removeAllFiles(model);
                return unexpected(managerError(Kind::ChecksumMismatch, model.name));
            }
            return unexpected(LLMModelManagerError{Kind::DownloadFailed, file.filename, error, m_modelsDirectory, catalogueSize});
        }
        // The downloader has already compared the digest while streaming, which spares a second
        // read of the whole file below.
        if (index == 0 && !expectedDigest.empty()) mainVerified = true;
        done += file.sizeBytes;
        report(fractionOf(done, total));
    }

    const QString mainPath = dir.filePath(model.filename);
    // Reached with a digest when the main file was already on disk: the GGUF check looks at header
    // and length only, so altered tensor data shows up only here. A digest that could not be
    // computed is treated like a mismatch.
    if (!expectedDigest.empty() && !mainVerified) {
        // Read in pieces: these files are far larger than memory.
        const auto digest = Sha256::ofFile(mainPath.toStdString());
        if (!digest || *digest != expectedDigest) {
            qCCritical(lcLLMModelManager).noquote() << "Checksum mismatch for" << model.filename;
            removeAllFiles(model);
            return unexpected(managerError(Kind::ChecksumMismatch, model.name));
        }
    }
    // Makes 1 the last report even when the catalogue total is zero; if 1 was already sent, the
    // duplicate check swallows this one.
    report(1.0);
    qCInfo(lcLLMModelManager).noquote() << QStringLiteral("LLM model downloaded: %1 (%2 file(s))").arg(model.name).arg(files.size());
    return mainPath;
}

// Static and given the folder, because both the download and the deletion worker call it. It stops
// at the first part that cannot be removed and names the file that part belonged to.
Result<void, LLMModelManagerError> LLMModelManager::removeLeftoverParts(const QString& directory, const LLMModelInfo& model)
{
    const QDir dir(directory);
    for (const LLMModelFile& file : model.allFiles()) {
        auto removed = FileDownloader::removeLeftoverPart(dir.filePath(file.filename).toStdString());
        if (!removed) {
            qCCritical(lcLLMModelManager).noquote() << "Cannot clear what an earlier download left:" << QString::fromStdString(removed.error().detail);
            return unexpected(LLMModelManagerError{LLMModelManagerError::Kind::DownloadFailed, file.filename, removed.error(), directory, file.sizeBytes});
        }
    }
    return {};
}

void LLMModelManager::removeAllFiles(const LLMModelInfo& model) const
{
    const QDir dir(m_modelsDirectory);
    for (const LLMModelFile& file : model.allFiles()) QFile::remove(dir.filePath(file.filename));
}

QCoro::Task<Result<void, LLMModelManagerError>> LLMModelManager::deleteModel(LLMModelInfo model)
{
    // Captures copies and not the store, so the job depends on no member while it runs.
    return m_deletions.run([directory = m_modelsDirectory, model = std::move(model)]() -> Result<void, LLMModelManagerError> {
        const QDir dir(directory);
        const QList<LLMModelFile> files = model.allFiles();
        for (const LLMModelFile& file : files) {
            std::error_code error;
            // A file that is not there sets no error, so deleting an incomplete or already deleted
            // model succeeds. The error code also keeps the reason for the message.
            std::filesystem::remove(QFile::encodeName(dir.filePath(file.filename)).toStdString(), error);
            if (error) {
                qCCritical(lcLLMModelManager).noquote() << "Cannot remove" << file.filename << "-" << QString::fromStdString(englishErrorText(error.value()));
                return unexpected(LLMModelManagerError{LLMModelManagerError::Kind::DeleteFailed, file.filename, std::nullopt, {}, 0, error.value()});
            }
        }
        // The leftover's failure arrives as DownloadFailed and is rewritten as DeleteFailed,
        // keeping the file name. If it carries no system error, EBUSY stands in, so that the text
        // never rests on error number 0.
        if (auto cleared = removeLeftoverParts(directory, model); !cleared) {
            const LLMModelManagerError& failure = cleared.error();
            return unexpected(LLMModelManagerError{LLMModelManagerError::Kind::DeleteFailed, failure.detail, std::nullopt, {}, 0,
                                                   failure.download && failure.download->systemError ? failure.download->systemError : EBUSY});
        }
        qCInfo(lcLLMModelManager).noquote() << QStringLiteral("Deleted LLM model: %1 (%2 file(s))").arg(model.name).arg(files.size());
        return {};
    });
}
