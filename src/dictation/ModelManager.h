#pragma once

#include "dictation/ModelManagerError.h"
#include "model/ModelInfo.h"
#include "base/Result.h"
#include "base/SerialExecutor.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// Keeps the recognition model file in the data folder: ensureModel() makes sure a verified copy
// is there, downloading it from the model hub when it is missing or damaged.
//
// Called on the main thread. File work and downloads run on the store's own serial executor, one
// operation at a time; progress is reported on the main thread. A download never leaves a file
// under the model's name unless it arrived complete and matched the expected SHA-256.
// Destroying the store cancels a running download and waits for it to end.
class ModelManager final : public QObject {
    Q_OBJECT
public:
    explicit ModelManager(QObject* parent = nullptr);
    ~ModelManager() override;

    // The folder that holds the model file (the application's data folder).
    QString modelsDirectory() const { return m_modelsDirectory; }
    QString modelPath(const ModelInfo& info) const;

    // Whether the model's file exists, checked on the store's executor.
    QCoro::Task<bool> modelFileExists(ModelInfo info);

    // Fraction done, 0 to 1, on the main thread.
    using ProgressHandler = std::function<void(double fraction)>;

    // The path of a verified model file. An existing file is kept when its SHA-256 matches (or
    // when the entry has none), else downloaded again; the download replaces it only once the new
    // file is verified, so a failed download leaves it in place (FileNotExpected then). A file is
    // hashed once: its digest is remembered beside it (ModelFileRecord) until it changes.
    QCoro::Task<Result<QString, ModelManagerError>> ensureModel(ModelInfo info, ProgressHandler onProgress);

private:
    // The file's SHA-256, from its record while the file is unchanged, else hashed and recorded.
    static std::optional<QString> digestOf(const QString& path);
    Result<QString, ModelManagerError> ensureModelBlocking(const ModelInfo& info, const ProgressHandler& onProgress);
    void reportProgress(const ProgressHandler& onProgress, double fraction);

    QString m_modelsDirectory;
    std::atomic<bool> m_cancel{false};
    // Declared last: destroyed first, so running jobs end before the members they use.
    SerialExecutor m_executor;
};
