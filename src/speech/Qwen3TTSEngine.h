#pragma once

#include "base/CancelFlag.h"
#include "base/FolderLookups.h"
#include "base/Result.h"
#include "speech/Qwen3SpeechModel.h"
#include "speech/Qwen3TTSError.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Adapts the neural speech model to the application: loads and unloads it, tells whether its
// files are on disk, and turns a text of any length into one array of 24 kHz samples, chunk by
// chunk off the main thread, cancelled by a newer generation or through its flag.
//
// Main thread only: every operation and every change of the observable fields happens there. The
// only state shared with the synthesis thread is the generation's CancelFlag.
class Qwen3TTSEngine final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY isModelLoadedChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(int completedChunks READ completedChunks NOTIFY chunksChanged)
    Q_PROPERTY(int totalChunks READ totalChunks NOTIFY chunksChanged)
    Q_PROPERTY(ModelOnDisk modelOnDisk READ modelOnDisk NOTIFY modelOnDiskChanged)
public:
    // Where the model's files stood when the cache was last looked at.
    enum class ModelOnDisk {
        Unknown,       // not looked at yet
        Complete,      // the model's and the speech tokenizer's files are all there
        Incomplete,    // something is missing: a load downloads it first
        NotAnswering,  // the cache did not answer the look (error() names it)
    };
    Q_ENUM(ModelOnDisk)

    static constexpr int kSampleRate = 24000;
    static constexpr int kSamplesPerFrame = 1920;
    static constexpr const char* kModelRepository = "mlx-community/Qwen3-TTS-12Hz-0.6B-CustomVoice-4bit";
    static constexpr const char* kTokenizerRepository = "Qwen/Qwen3-TTS-Tokenizer-12Hz";
    static constexpr const char* kCacheFolder = "qwen3-speech";

    struct Speech {
        std::vector<float> samples;
        int sampleRate = kSampleRate;
    };

    // Why a load ended without a model: a text for the user, or a cancellation (no text).
    struct LoadError {
        QString message;
        bool cancelled = false;
        QString logged = {};  // the same in English, for the log
    };

    // How long teardown waits for a load it has cancelled. A download stops within about a
    // second; loading weights from disk cannot be interrupted and is left to finish on its own.
    static constexpr std::chrono::seconds kTeardownDeadline{5};

    // `loader` none: this build has no neural model, and every load fails with a message saying so.
    explicit Qwen3TTSEngine(Qwen3ModelLoader loader = {}, QObject* parent = nullptr);
    ~Qwen3TTSEngine() override;

    bool isModelLoaded() const { return m_isModelLoaded; }
    bool isDownloading() const { return m_isDownloading; }
    double downloadProgress() const { return m_downloadProgress; }
    bool isGenerating() const { return m_isGenerating; }
    const std::optional<QString>& error() const { return m_error; }
    int completedChunks() const { return m_completedChunks; }
    int totalChunks() const { return m_totalChunks; }
    // The loaded model's speakers, sorted; empty without a model.
    QStringList speakerNames() const;

    // Loads the model (fetching missing files first); returns at once when loaded. The error is
    // also kept in error(), unless the load was cancelled. Runs on the engine's own thread, never
    // on Qt's global pool, so quitting does not wait for a download.
    QCoro::Task<Result<void, LoadError>> loadModel();
    // Stops the loads under way: a download ends within about a second, its partial file removed
    // (files completed before stay for the next load), and loadModel() ends as cancelled.
    void cancelLoad();
    void unloadModel();
    // Whether the model's and the speech tokenizer's files are complete in the model cache
    // ($QWEN3_CACHE_DIR, else $QWEN3_ASR_CACHE_DIR, else the user's cache folder). Blocks on the
    // cache's file system: never on the GUI thread.
    static bool isModelDownloaded();
    // Looks at the cache as isModelDownloaded() does, off the main thread and within
    // FolderLookups::kBound; keeps what it found in modelOnDisk() and gives it. A cache that does
    // not answer in time is named in error().
    QCoro::Task<ModelOnDisk> lookForModel();
    ModelOnDisk modelOnDisk() const { return m_modelOnDisk; }

    // The speech of `text`. A newer generation, cancelGeneration() or raising `cancel` ends it as
    // Cancelled; `cancel` is the caller's flag for the whole job the speech is part of.
    QCoro::Task<Result<Speech, Qwen3TTSError>> generate(QString text, std::optional<QString> language,
                                                         std::optional<QString> speaker, float temperature, float topP,
                                                         float repetitionPenalty, float eosLogitBias,
                                                         CancelFlag cancel = CancelFlag());
    // Ends the generation under way, if any, as Cancelled.
    void cancelGeneration();

    static QString languageName(const std::optional<QString>& code);
    static QStringList splitIntoChunks(const QString& text, const std::optional<QString>& code);
    static int tokenCap(const QString& chunk, const std::optional<QString>& code);

signals:
    void isModelLoadedChanged();
    void isDownloadingChanged();
    void downloadProgressChanged();
    void isGeneratingChanged();
    void errorChanged();
    void chunksChanged();
    void modelChanged();
    void modelOnDiskChanged();

private:
    void setModelLoaded(bool loaded);
    void setDownloading(bool downloading);
    void setDownloadProgress(double progress);
    void setGenerating(bool generating);
    void setError(const std::optional<QString>& error);
    void setChunks(int completed, int total);
    void setModelOnDisk(ModelOnDisk onDisk);

    Qwen3ModelLoader m_loader;
    std::unique_ptr<QThreadPool> m_loadPool;         // runs the loads; not Qt's global pool
    CancelFlag m_loadCancel;                          // shared by the loads under way
    bool m_isModelLoaded = false;
    bool m_isDownloading = false;
    double m_downloadProgress = 0;
    bool m_isGenerating = false;
    std::optional<QString> m_error;
    int m_completedChunks = 0;
    int m_totalChunks = 0;
    std::shared_ptr<Qwen3SpeechModel> m_model;
    // The generation that owns the observable fields: the newest one, until it ends. An older
    // one is cancelled through it when a newer one starts.
    std::optional<CancelFlag> m_generation;
    // The chunk being synthesised, of whichever generation started it; a newer generation waits
    // for it, since the model synthesises one text at a time.
    std::optional<QFuture<std::vector<float>>> m_activeChunk;
    ModelOnDisk m_modelOnDisk = ModelOnDisk::Unknown;
    FolderLookups m_cacheLookups;
};
