/*
 * Wraps the loaded neural model in the engine's interface and builds the loader that produces it.
 * The loader fetches and loads through Qwen3TTSModel, then hands back either an adapter owning the
 * model or its failure translated into a Qwen3LoadError. Warm-up and synthesis share one mutex,
 * held for the whole call.
 */
#include "speech/Qwen3ModelAdapter.h"

#include "Qwen3TTS/Qwen3TTSModel.h"
#include "speech/Qwen3TTSEngine.h"

// The names are read through m_model because the parameter is already moved from, so m_model must
// stay declared before m_speakers. The model must not be null.
Qwen3ModelAdapter::Qwen3ModelAdapter(std::unique_ptr<Qwen3TTSModel> model) : m_model(std::move(model)), m_speakers(m_model->speakerNames()) {}

// Defined here, where Qwen3TTSModel is complete: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
Qwen3ModelAdapter::~Qwen3ModelAdapter() = default;

void Qwen3ModelAdapter::warmUp()
{
    std::lock_guard lock(m_lock);
    m_model->warmUp();
}

std::vector<float> Qwen3ModelAdapter::synthesize(const std::string& text, const std::string& language,
                                                 const std::optional<std::string>& speaker, const Sampling& sampling,
                                                 const std::function<bool()>& shouldCancel)
{
    std::lock_guard lock(m_lock);
    // The model always runs its prompt and first step before it polls: a request cancelled
    // before it started (or while it waited for the lock) costs nothing.
    if (shouldCancel && shouldCancel()) return {};
    return m_model->synthesize(text, language, speaker, std::nullopt, samplingConfig(sampling), shouldCancel);
}

SamplingConfig Qwen3ModelAdapter::samplingConfig(const Sampling& sampling)
{
    SamplingConfig config(sampling.temperature, sampling.topK, sampling.topP, sampling.repetitionPenalty, sampling.maxTokens,
                          sampling.eosLogitBias);
    config.minP = sampling.minP;
    return config;
}

namespace {

// What the user is told of a failed load: the download's and the cache's failures by kind, any
// other as files in the cache that do not load.
Qwen3LoadError loadErrorOf(const ModelLoadError& error)
{
    using Kind = Qwen3LoadError::Kind;
    using HubKind = HuggingFaceDownloader::DownloadError::Kind;
    // Starts as Unusable with the cache root as folder; the branches below overwrite only what
    // differs, and a hub failure matching none of them stays Unusable.
    Qwen3LoadError failure{Kind::Unusable, error.errorDescription(), HuggingFaceDownloader::cacheRoot(Qwen3TTSEngine::kCacheFolder).string()};
    if (!error.download) return failure;
    const HuggingFaceDownloader::DownloadError& hub = *error.download;
    // Tested before the hub's kind, so a failure that carries a transfer is told as a download
    // whatever that kind says.
    if (hub.transfer) {
        failure.kind = Kind::Download;
        failure.transfer = *hub.transfer;
    } else if (hub.kind == HubKind::InvalidRemoteFileName) {
        failure.kind = Kind::UnsafeFileName;
        failure.name = hub.payload;
    } else if (hub.kind == HubKind::FileSystem) {
        failure.kind = Kind::CacheFolder;
        failure.folder = hub.payload;
        failure.systemError = hub.systemError;
    }
    return failure;
}

}  // namespace

Qwen3ModelLoader qwen3ModelLoader(Qwen3TTSConfig config, int threads)
{
    return [config = std::move(config), threads](const std::function<void(double)>& progress, const std::atomic<bool>& cancel)
               -> Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError> {
        // The callback and the cancel pointer borrow the caller's objects, so both must live until
        // this call returns.
        auto loaded = Qwen3TTSModel::fromPretrained(
            Qwen3TTSEngine::kModelRepository, Qwen3TTSEngine::kTokenizerRepository,
            [&progress](const std::string&, double fraction) {
                if (progress) progress(fraction);
            },
            threads, config, &cancel);
        if (!loaded) return unexpected(loadErrorOf(loaded.error()));
        return std::shared_ptr<Qwen3SpeechModel>(std::make_shared<Qwen3ModelAdapter>(std::move(loaded).value()));
    };
}
