#pragma once

#include "model/LLMModelInfo.h"
#include "base/CancelFlag.h"
#include "base/CancellationToken.h"
#include "base/FolderLookups.h"
#include "base/Result.h"
#include "base/SerialExecutor.h"
#include "summarization/LLMModelManagerError.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

// The store of summarisation-model files: every file of every catalogue model lives directly in
// one folder ("llm-models" in the data folder, the user's alone) under its file name, readable by
// the user alone. A model is present when all its files are there and each is a whole GGUF file
// (its magic, a header that reads, the length its tensors take); a file that merely exists does
// not count, and a download fetches it again.
//
// Downloads run on their own worker thread, one at a time, file by file, through the shared
// downloader: each file streams into a temporary file beside its destination (same filesystem;
// these files are gigabytes), is checked against the HTTP status, the announced length, what the
// hub tells about the file (no web page, its size and SHA-256) and the GGUF check above, and is
// renamed into place only when it passes, so the folder never holds part of a file. The main
// file's SHA-256 is checked, while it streams or from disk, when the catalogue gives one. The
// temporary file an interrupted run left is removed at the next download and at deletion.
// Deletions run on a second worker, so they never wait behind a download. The main thread asks
// whether a model is present through findModel(), which looks on a worker of its own under a
// bound: the folder may be on a share that stopped answering.
//
// Called on the main thread; progress is reported there. Running one download of a model at a
// time, and not deleting a model while it downloads, is the caller's duty.
class LLMModelManager final : public QObject {
    Q_OBJECT
public:
    explicit LLMModelManager(QObject* parent = nullptr);
    explicit LLMModelManager(QString modelsDirectory, QObject* parent = nullptr);
    ~LLMModelManager() override;

    // "llm-models" in the application's data folder.
    static QString defaultModelsDirectory();
    const QString& modelsDirectory() const { return m_modelsDirectory; }

    // The main file's path when every file of the model is present, else none. Blocks on the
    // folder's file system: never on the GUI thread.
    std::optional<QString> modelPath(const LLMModelInfo& model) const;
    // modelPath() of the catalogue model `modelId` (none for an id the catalogue lacks), looked up
    // off the calling thread; or that the folder did not answer within FolderLookups::kBound.
    QCoro::Task<Result<std::optional<QString>, FolderNoAnswer>> findModel(QString modelId);
    // The ids of the catalogue's models present in `directory`. Blocks on its file system, which
    // may be a share that answers slowly or never: any thread, as it owns nothing of a store.
    static QSet<QString> presentModelIds(const QString& directory);

    // Overall fraction of the model's catalogue size, 0 to 1, on the main thread.
    using ProgressHandler = std::function<void(double fraction)>;

    // Downloads every missing file of the model, skipping present ones, and verifies the main
    // file when the catalogue gives a digest (a mismatch removes all the model's files). The last
    // progress report of a success is 1. Gives the main file's path.
    QCoro::Task<Result<QString, LLMModelManagerError>> downloadModel(LLMModelInfo model, ProgressHandler onProgress,
                                                                      CancellationToken cancel = {});

    // Removes every present file of the model; the first failure stops it.
    QCoro::Task<Result<void, LLMModelManagerError>> deleteModel(LLMModelInfo model);

private:
    struct DownloadJob {
        LLMModelInfo model;
        ProgressHandler onProgress;
        CancelFlag cancel;
    };
    QCoro::Task<Result<QString, LLMModelManagerError>> runDownload(DownloadJob job);
    Result<QString, LLMModelManagerError> downloadBlocking(const DownloadJob& job);
    void reportProgress(const ProgressHandler& onProgress, double fraction);
    void removeAllFiles(const LLMModelInfo& model) const;
    // Removes the temporary files interrupted downloads of the model's files left.
    static Result<void, LLMModelManagerError> removeLeftoverParts(const QString& directory, const LLMModelInfo& model);

    QString m_modelsDirectory;
    FolderLookups m_lookups;
    // The cancel flags of running downloads, raised when the store goes so that it never waits
    // for a whole download to end.
    std::vector<CancelFlag> m_runningDownloads;
    // Declared last: destroyed first, so running jobs end before the members they use.
    SerialExecutor m_deletions;
    SerialExecutor m_downloads;
};
