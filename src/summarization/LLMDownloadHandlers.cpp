#include "summarization/LLMDownloadHandlers.h"

#include "base/L10n.h"
#include "model/AppState.h"
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerManager.h"
#include "summarization/Wakeup.h"

#include <QLoggingCategory>
#include <QPointer>

// These handlers are the application object's own; they log under its name.
Q_LOGGING_CATEGORY(lcLLMDownloads, "com.parlanscribe.ParlanscribeApp")

LLMDownloadHandlers::LLMDownloadHandlers(AppState& appState, LLMModelManager& modelManager,
                                         LlamaServerManager& serverManager, QObject* parent)
    : QObject(parent), m_appState(appState), m_modelManager(modelManager), m_serverManager(serverManager)
{
    // Choosing another model in the settings changes which model "downloaded" speaks of.
    connect(&m_appState, &AppState::settingsChanged, this, &LLMDownloadHandlers::showChosenModel);
    lookAtTheDisk();
}

LLMDownloadHandlers::~LLMDownloadHandlers()
{
    if (m_download) m_download->cancel.cancel();
}

std::optional<LLMModelInfo> LLMDownloadHandlers::chosenModel() const
{
    return LLMModelInfo::find(m_appState.settings().llmModelId);
}

void LLMDownloadHandlers::downloadLLMModel()
{
    const std::optional<LLMModelInfo> model = chosenModel();
    if (!model) return;
    if (m_download) {
        qCInfo(lcLLMDownloads).noquote() << "LLM download already running:" << m_download->model.name;
        return;
    }
    m_appState.setLLMDownloading(true);
    m_appState.setLLMDownloadProgress(0.0);
    m_appState.setLLMDownloadError(std::nullopt);
    m_download = RunningDownload{*model, CancellationSource()};
    runDownload(*model, m_download->cancel.token());
}

QCoro::Task<> LLMDownloadHandlers::runDownload(LLMModelInfo model, CancellationToken cancel)
{
    QPointer self(this);
    QPointer<AppState> state(&m_appState);
    LLMModelManager::ProgressHandler onProgress = [state, cancel](double fraction) {
        // Reports still queued when the user cancelled must not move the bar again.
        if (state && !cancel.isCancelled()) state->setLLMDownloadProgress(fraction);
    };
    auto download = m_modelManager.downloadModel(model, std::move(onProgress), cancel);
    const auto result = co_await std::move(download);
    if (!self) co_return;
    m_download.reset();
    m_appState.setLLMDownloading(false);
    if (result) {
        qCInfo(lcLLMDownloads).noquote() << "LLM model downloaded:" << model.name;
        auto looking = lookAtTheDisk();
        co_await std::move(looking);
        if (!self) co_return;
    } else if (result.error().isCancelled()) {
        qCInfo(lcLLMDownloads) << "LLM download cancelled";
    } else {
        m_appState.setLLMDownloadError(result.error().errorDescription());
        qCCritical(lcLLMDownloads).noquote() << "LLM download failed:" << L10n::logText(result.error());
    }
    emit downloadFinished();
}

void LLMDownloadHandlers::cancelLLMDownload()
{
    if (m_download) m_download->cancel.cancel();
    m_appState.setLLMDownloading(false);
}

void LLMDownloadHandlers::deleteLLMModel()
{
    const std::optional<LLMModelInfo> model = chosenModel();
    if (!model) return;
    // Nothing may hold the files open while they go, whatever model the server runs.
    m_serverManager.stop();
    runDelete(*model);
}

QCoro::Task<> LLMDownloadHandlers::runDelete(LLMModelInfo model)
{
    QPointer self(this);
    if (m_download && m_download->model.id == model.id) {
        // A download that went on would bring the files back; end it first.
        m_download->cancel.cancel();
        Wakeup wakeup;
        wakeup.wakeOn(this, &LLMDownloadHandlers::downloadFinished);
        while (self && m_download && m_download->model.id == model.id) co_await wakeup.wait();
        if (!self) co_return;
    }
    auto deletion = m_modelManager.deleteModel(model);
    const auto result = co_await std::move(deletion);
    if (!self) co_return;
    if (result) {
        qCInfo(lcLLMDownloads).noquote() << "LLM model deleted:" << model.name;
    } else {
        m_appState.setLLMDownloadError(result.error().errorDescription());
        qCCritical(lcLLMDownloads).noquote() << "LLM model delete failed:" << L10n::logText(result.error());
    }
    // A deletion that failed half-way leaves some files: the disk tells what is left.
    auto looking = lookAtTheDisk();
    co_await std::move(looking);
    if (!self) co_return;
    emit deleteFinished();
}

void LLMDownloadHandlers::refreshLLMStatus()
{
    lookAtTheDisk();
}

QCoro::Task<> LLMDownloadHandlers::lookAtTheDisk()
{
    QPointer self(this);
    const std::uint64_t look = ++m_looks;
    // Named: the GCC 12 coroutine rule.
    auto looking = m_lookingAtTheDisk.run([directory = m_modelManager.modelsDirectory()] {
        return LLMModelManager::presentModelIds(directory);
    });
    const std::optional<QSet<QString>> present = co_await std::move(looking);
    // A later look tells the disk as it is now.
    if (!self || !present || look != m_looks) co_return;
    m_looked = look;
    m_appState.setDownloadedLLMModelIds(*present);
    showChosenModel();
}

void LLMDownloadHandlers::showChosenModel()
{
    m_appState.setLLMDownloaded(m_appState.downloadedLLMModelIds().contains(m_appState.settings().llmModelId));
}
