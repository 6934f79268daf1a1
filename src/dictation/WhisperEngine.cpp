#include "dictation/WhisperEngine.h"

#include "dictation/TranscriptText.h"
#include "platform/log/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <whisper.h>

#include <algorithm>
#include <climits>
#include <mutex>

Q_LOGGING_CATEGORY(lcWhisperEngine, "com.parlanscribe.WhisperEngine")
Q_LOGGING_CATEGORY(lcWhisperLibrary, "com.parlanscribe.whisper")

struct WhisperEngine::Model {
    struct ContextDeleter {
        void operator()(whisper_context* context) const { whisper_free(context); }
    };
    QString path;
    std::unique_ptr<whisper_context, ContextDeleter> context;
};

void WhisperEngine::StateDeleter::operator()(whisper_state* state) const
{
    whisper_free_state(state);
}

namespace {

// whisper.cpp and ggml report through one process-wide callback; their chatter goes to debug.
void routeLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        whisper_log_set(
            [](ggml_log_level level, const char* text, void*) {
                const QString line = QString::fromUtf8(text).trimmed();
                if (line.isEmpty()) return;
                if (level == GGML_LOG_LEVEL_ERROR) qCCritical(lcWhisperLibrary).noquote() << line;
                else if (level == GGML_LOG_LEVEL_WARN) qCWarning(lcWhisperLibrary).noquote() << line;
                else qCDebug(lcWhisperLibrary).noquote() << line;
            },
            nullptr);
    });
}

int defaultThreads()
{
    return std::max(1, QThread::idealThreadCount() - 2);
}

// A header cut short reads as zeros, which whisper.cpp accepts as an empty test model.
bool hasWhisperShape(whisper_context* context)
{
    return whisper_model_n_vocab(context) >= 51864 && whisper_model_n_audio_layer(context) > 0
           && whisper_model_n_text_layer(context) > 0 && whisper_model_n_mels(context) > 0;
}

struct AbortCheck {
    const std::atomic<uint64_t>* epoch;
    uint64_t start;
    bool raised() const { return epoch->load() != start; }
};

QString shown(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("nil");
}

}  // namespace

Result<std::shared_ptr<WhisperEngine>, WhisperError> WhisperEngine::load(const QString& path, int threads)
{
    routeLibraryLog();
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = true;
    auto model = std::make_shared<Model>();
    model->path = path;
    model->context.reset(whisper_init_from_file_with_params_no_state(QFile::encodeName(path).constData(), params));
    if (model->context && !hasWhisperShape(model->context.get())) model->context.reset();
    whisper_state* state = model->context ? whisper_init_state(model->context.get()) : nullptr;
    if (!state) {
        qCWarning(lcWhisperEngine).noquote() << "Model load failed:" << QFileInfo(path).fileName();
        return unexpected(WhisperError{WhisperError::Kind::ModelLoadFailed, path});
    }
    qCInfo(lcWhisperEngine).noquote() << "Model loaded:" << QFileInfo(path).fileName();
    return std::shared_ptr<WhisperEngine>(new WhisperEngine(std::move(model), state, threads > 0 ? threads : defaultThreads()));
}

Result<std::shared_ptr<WhisperEngine>, WhisperError> WhisperEngine::sibling() const
{
    whisper_state* state = whisper_init_state(m_model->context.get());
    if (!state) return unexpected(WhisperError{WhisperError::Kind::ModelLoadFailed, m_model->path});
    return std::shared_ptr<WhisperEngine>(new WhisperEngine(m_model, state, m_threads));
}

WhisperEngine::WhisperEngine(std::shared_ptr<Model> model, whisper_state* state, int threads)
    : m_model(std::move(model)), m_state(state), m_threads(threads)
{
}

WhisperEngine::~WhisperEngine()
{
    abort();  // the executor's destructor then waits only for a run that is ending
}

QString WhisperEngine::modelPath() const
{
    return m_model->path;
}

void WhisperEngine::abort()
{
    m_abortEpoch.fetch_add(1);
}

void WhisperEngine::waitUntilIdle()
{
    m_executor.runSync([] {});
}

QCoro::Task<Result<QString, WhisperError>> WhisperEngine::transcribe(std::vector<float> samples,
                                                                    std::optional<QString> language,
                                                                    std::optional<QString> prompt)
{
    qCInfo(lcWhisperEngine).noquote() << QStringLiteral("WhisperEngine.transcribe called with language='%1' prompt='%2'")
                                             .arg(shown(language), prompt ? Log::redacted(*prompt) : QStringLiteral("nil"));
    // Nothing of the engine is touched after the wait: the caller may drop it meanwhile.
    Result<WhisperTranscript, WhisperError> result = co_await run(std::move(samples), language, prompt, false);
    if (!result) co_return unexpected(std::move(result).error());
    co_return std::move(result).value().text;
}

QCoro::Task<Result<WhisperTranscript, WhisperError>> WhisperEngine::transcribeWithSegments(std::vector<float> samples,
                                                                                          std::optional<QString> language,
                                                                                          std::optional<QString> prompt)
{
    qCInfo(lcWhisperEngine).noquote()
        << QStringLiteral("WhisperEngine.transcribeWithSegments called with language='%1'").arg(shown(language));
    return run(std::move(samples), std::move(language), std::move(prompt), true);
}

QCoro::Task<Result<WhisperTranscript, WhisperError>> WhisperEngine::run(std::vector<float> samples,
                                                                       std::optional<QString> language,
                                                                       std::optional<QString> prompt, bool withSegments)
{
    // An abort asked for from now on ends this run, even while it waits for an earlier one.
    const uint64_t epoch = m_abortEpoch.load();
    return m_executor.run([this, samples = std::move(samples), languageCode = language ? language->toUtf8() : QByteArray(),
                           promptText = prompt ? prompt->toUtf8() : QByteArray(), hasPrompt = prompt.has_value(),
                           withSegments, epoch] {
        return recognise(samples, languageCode, promptText, hasPrompt, withSegments, epoch);
    });
}

whisper_full_params WhisperEngine::fullParams(int threads, const char* language, const char* initialPrompt)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.translate = false;
    params.single_segment = false;
    params.print_special = false;
    params.print_progress = false;
    params.print_timestamps = false;
    if (initialPrompt) params.initial_prompt = initialPrompt;
    params.language = language && *language ? language : "auto";
    params.detect_language = false;
    params.suppress_blank = true;
    params.suppress_nst = true;
    params.entropy_thold = 1.2f;
    params.logprob_thold = -0.2f;
    params.no_speech_thold = 0.3f;
    return params;
}

WhisperError WhisperEngine::statusError(int status, bool abortRequested)
{
    if (abortRequested) return WhisperError{WhisperError::Kind::Aborted, {}};
    qCWarning(lcWhisperEngine) << "whisper_full failed with code" << status;
    return WhisperError{WhisperError::Kind::Failed, QString::number(status)};
}

Result<WhisperTranscript, WhisperError> WhisperEngine::recognise(const std::vector<float>& samples, const QByteArray& language,
                                                                 const QByteArray& prompt, bool hasPrompt, bool withSegments,
                                                                 uint64_t abortEpoch)
{
    // With no samples whisper.cpp would decode the spectrogram left by the previous run, and it
    // fails to detect the language of a few; under 100 ms it recognises nothing anyway.
    if (samples.size() < minimumSamples) return WhisperTranscript{};
    if (samples.size() > size_t(INT_MAX))
        return unexpected(WhisperError{WhisperError::Kind::Failed, QStringLiteral("input too long")});

    AbortCheck check{&m_abortEpoch, abortEpoch};
    if (check.raised()) return unexpected(WhisperError{WhisperError::Kind::Aborted, {}});

    whisper_full_params params = fullParams(m_threads, language.constData(), hasPrompt ? prompt.constData() : nullptr);
    params.abort_callback = [](void* data) { return static_cast<const AbortCheck*>(data)->raised(); };
    params.abort_callback_user_data = &check;

    whisper_context* context = m_model->context.get();
    whisper_state* state = m_state.get();
    const int status = whisper_full_with_state(context, state, params, samples.data(), int(samples.size()));
    if (status != 0) return unexpected(statusError(status, check.raised()));

    WhisperTranscript transcript;
    QByteArray full;
    const int count = whisper_full_n_segments_from_state(state);
    for (int i = 0; i < count; ++i) {
        if (whisper_full_get_segment_no_speech_prob_from_state(state, i) > noSpeechLimit) continue;
        const char* text = whisper_full_get_segment_text_from_state(state, i);
        if (!text || !*text) continue;
        full += text;
        if (!withSegments) continue;
        const QString trimmed = QString::fromUtf8(text).trimmed();
        if (trimmed.isEmpty()) continue;
        transcript.segments.append({trimmed, double(whisper_full_get_segment_t0_from_state(state, i)) / 100.0,
                                    double(whisper_full_get_segment_t1_from_state(state, i)) / 100.0});
    }
    transcript.text = TranscriptText::filterHallucinations(QString::fromUtf8(full).trimmed());
    return transcript;
}
