#pragma once

#include "dictation/ModelManagerError.h"
#include "model/ModelFileState.h"
#include "model/ModelInfo.h"
#include "base/AbandonableExecutor.h"
#include "base/CancelFlag.h"
#include "base/Result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Keeps the recognition model file in the data folder: ensureModel() makes sure a verified copy
// is there, downloading it from the model hub when it is missing or damaged.
//
// Called on the main thread. File work and downloads run on the store's own serial executor, one
// operation at a time; progress is reported on the main thread. A download never leaves a file
// under the model's name unless it arrived complete and matched the expected SHA-256.
// Destroying the store cancels a running download and waits for it to end, at most kStopWait:
// file work on a data folder that stopped answering is left to its thread, which never holds the
// application's end.
class ModelManager final : public QObject {
    Q_OBJECT
public:
    explicit ModelManager(QObject* parent = nullptr);
    ~ModelManager() override;
    static constexpr std::chrono::milliseconds kStopWait{1000};

    // The folder that holds the model file (the application's data folder).
    QString modelsDirectory() const;
    QString modelPath(const ModelInfo& info) const;

    // Whether the model's file exists, checked on the store's executor.
    QCoro::Task<bool> modelFileExists(ModelInfo info);
    // What ensureModel() will do with the file under the model's name, as far as is known without
    // hashing it (ModelFileState): a file of another size than the catalogue's is not the model,
    // one of that size is taken as it is only while its recorded check holds. On the store's
    // executor; Missing when the folder does not answer.
    QCoro::Task<ModelFileState> modelFileState(ModelInfo info);

    // Fraction done, 0 to 1, on the main thread.
    using ProgressHandler = std::function<void(double fraction)>;

    // The path of a verified model file. An existing file is kept when its SHA-256 matches (or
    // when the entry has none), else downloaded again; the download replaces it only once the new
    // file is verified, so a failed download leaves it in place (FileNotExpected then). A file is
    // hashed once: its digest is remembered beside it (ModelFileRecord) until it changes.
    QCoro::Task<Result<QString, ModelManagerError>> ensureModel(ModelInfo info, ProgressHandler onProgress);

signals:
    // A download began (before its first byte) or ended, whatever its outcome: told on the main
    // thread, in order with the progress.
    void downloadingChanged(bool downloading);

private:
    // What a job uses, its own: a job left to its thread may run on after the store is gone.
    struct Shared {
        QString modelsDirectory;
        CancelFlag cancel;
        std::mutex mutex;
        ModelManager* store = nullptr;  // where progress goes; null once the store is going
    };

    // The file's SHA-256, from its record while the file is unchanged, else hashed and recorded.
    static std::optional<QString> digestOf(const QString& path);
    static Result<QString, ModelManagerError> ensureModelBlocking(Shared& shared, const ModelInfo& info,
                                                                  const ProgressHandler& onProgress);
    static void reportProgress(Shared& shared, const ProgressHandler& onProgress, double fraction);
    static void reportDownloading(Shared& shared, bool downloading);

    const std::shared_ptr<Shared> m_shared;
    // Declared last: destroyed first, while the store is still whole.
    AbandonableExecutor m_executor{kStopWait};
};
