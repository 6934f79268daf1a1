#pragma once

#include "model/LLMModelInfo.h"
#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QObject>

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
// is recomputed from the disk rather than assumed. Main thread only.
class LLMDownloadHandlers final : public QObject {
    Q_OBJECT
public:
    LLMDownloadHandlers(AppState& appState, LLMModelManager& modelManager, LlamaServerManager& serverManager,
                        QObject* parent = nullptr);
    ~LLMDownloadHandlers() override;

    void downloadLLMModel();
    void cancelLLMDownload();
    void deleteLLMModel();
    // Both refreshes; for the settings window's appearance.
    void refreshLLMStatus();
    void refreshIsLLMDownloaded();
    void refreshDownloadedLLMModelIds();

    bool isDownloading() const { return m_download.has_value(); }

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
    std::optional<LLMModelInfo> chosenModel() const;

    AppState& m_appState;
    LLMModelManager& m_modelManager;
    LlamaServerManager& m_serverManager;
    std::optional<RunningDownload> m_download;
};
