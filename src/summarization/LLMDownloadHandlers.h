#pragma once

#include "model/LLMModelInfo.h"
#include "base/AbandonableExecutor.h"
#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <optional>

class AppState;
class LLMModelManager;
class LlamaServerManager;

// What the settings window does with the summarisation model chosen in the settings
// (`llmModelId`): download it with progress, cancel that download, delete it with the server
// stopped first, and keep the model state of AppState (isLLMDownloading, llmDownloadProgress,
// isLLMDownloaded, llmDownloadError, downloadedLLMModelIds) true to the disk. Windows only call
// these handlers and read AppState.
//
// One download runs at a time: a second request while one runs is ignored. Deleting the model
// that is downloading cancels that download and waits for it to end first. Every state change
// is recomputed from the disk rather than assumed, on a thread of its own: the data folder may be
// a share that answers slowly or never, which must not hold the GUI thread. Main thread only.
class LLMDownloadHandlers final : public QObject {
    Q_OBJECT
public:
    LLMDownloadHandlers(AppState& appState, LLMModelManager& modelManager, LlamaServerManager& serverManager,
                        QObject* parent = nullptr);
    ~LLMDownloadHandlers() override;

    void downloadLLMModel();
    void cancelLLMDownload();
    void deleteLLMModel();
    // Looks at the disk again (downloadedLLMModelIds, isLLMDownloaded); for the settings window's
    // appearance. The state changes once the look is back.
    void refreshLLMStatus();

    bool isDownloading() const { return m_download.has_value(); }
    // A look at the disk is under way: what AppState shows of the models changes once it is back.
    bool isLookingAtTheDisk() const { return m_looked != m_looks; }

signals:
    // The running download ended (success, failure or cancellation); the state is written.
    void downloadFinished();
    // A deletion ended; the state is written.
    void deleteFinished();

private:
    struct RunningDownload {
        LLMModelInfo model;
        CancellationSource cancel;
    };
    QCoro::Task<> runDownload(LLMModelInfo model, CancellationToken cancel);
    QCoro::Task<> runDelete(LLMModelInfo model);
    // Which models the disk holds, then what AppState shows of them; only the latest look is
    // written.
    QCoro::Task<> lookAtTheDisk();
    // isLLMDownloaded for the model chosen now, from the latest look.
    void showChosenModel();
    std::optional<LLMModelInfo> chosenModel() const;

    AppState& m_appState;
    LLMModelManager& m_modelManager;
    LlamaServerManager& m_serverManager;
    std::optional<RunningDownload> m_download;
    std::uint64_t m_looks = 0;   // begun
    std::uint64_t m_looked = 0;  // the latest whose outcome was written
    // A look that does not answer is left to its thread at the end.
    AbandonableExecutor m_lookingAtTheDisk{std::chrono::milliseconds(0)};
};
