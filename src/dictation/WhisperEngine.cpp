#include "dictation/WhisperEngine.h"

#include "dictation/FullRunCostMemory.h"
#include "dictation/TranscriptText.h"
#include "base/AbandonableExecutor.h"
#include "base/ComputeThreads.h"
#include "base/Log.h"
#include "base/RegularFileOpen.h"
#include "base/UniqueCPtr.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <ggml-backend.h>
#include <whisper.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>

Q_LOGGING_CATEGORY(lcWhisperEngine, "com.parlanscribe.WhisperEngine")
Q_LOGGING_CATEGORY(lcWhisperLibrary, "com.parlanscribe.whisper")

struct WhisperEngine::Model {
    QString path;
    QString device;
    UniqueCPtr<whisper_context, whisper_free> context;
    int longestTokenBytes = 1;
    // Recognition on the CPU slows down as other programs take the cores; its CPU time doesn't.
    ProgressEstimate::Measure measure = ProgressEstimate::Measure::ProcessCpuTime;
    // What the last runs of every engine on this model cost, in `measure`, for the estimate of the
    // next: a full-window run, and any run (a fitted one, a language detection) per multiply-add
    // of its encoder; 0 before the first (or, from the memory, a full run of an earlier start).
    std::atomic<double> fullRunCost{0};
    std::atomic<double> costPerMultiplyAdd{0};
    FullRunCostMemory costMemory;
    FullRunCostMemory::Key costKey;
    std::atomic<bool> fullRunRemembered{false};  // this load's first full run went to the memory
    // Writes the memory beside the recognitions, never in their way: the data folder may sit on a
    // share that stops answering, and a recognition must not wait on it. Gone first, leaving a
    // stuck write behind.
    AbandonableExecutor costWriter{std::chrono::milliseconds(0), 1};
};

namespace {

// A run stops when its own caller raises its flag, or when the engine's owner goes away.
struct AbortCheck {
    CancelFlag cancel;
    const std::atomic<uint64_t>* endAllEpoch;
    uint64_t start;
    bool raised() const { return cancel.isCancelled() || endAllEpoch->load() != start; }
    static bool callback(void* data) { return static_cast<const AbortCheck*>(data)->raised(); }
};

constexpr int kFullWindowPositions = 1500;  // the encoder's positions over whisper's 30 s

// How fast a model plausibly runs: multiply-adds a millisecond of one core's time (whisper.cpp's
// f16 kernels on a 2 GHz AVX2 core), or of wall time on a GPU. A remembered cost this many times
// off the shape's cost at that speed is not a run of this model here (a file edited, a clock
// gone wrong) and is not believed.
constexpr double kCpuMultiplyAddsPerMs = 20e6;
constexpr double kGpuMultiplyAddsPerMs = 200e6;
constexpr double kPlausibleSpeedFactor = 16;

// The multiply-adds of a run over `positions` encoder positions: per layer the projections and
// the MLP (12 n² a position) and the attention over all positions, then the second convolution
// and the cross-attention's keys and values in every decoder layer. The decoding of a few
// hundred tokens is small beside them. What one run cost per multiply-add is what a run over
// another count of positions costs: the attention grows with the square of the count.
double multiplyAdds(whisper_context* context, int positions)
{
    const double width = whisper_model_n_audio_state(context);
    const double layers = whisper_model_n_audio_layer(context);
    const double textLayers = whisper_model_n_text_layer(context);
    const double p = positions;
    return p * width * (layers * (12 * width + 2 * p) + 3 * width + 2 * textLayers * width);
}

// The progress of a run that the caller follows: the estimate of its cost, counted from the
// call, and whisper.cpp's own fraction, which the engine's thread sets.
struct FollowedRun {
    std::optional<ProgressEstimate> estimate;  // none: no measure of such a run yet
    std::shared_ptr<std::atomic<double>> library = std::make_shared<std::atomic<double>>(0.0);

    double fraction() const
    {
        // whisper.cpp says 100 % before the run has given its segments: only the end shows 1.
        constexpr double ceiling = 0.99;
        return std::max(estimate ? estimate->fraction() : 0.0, std::min(ceiling, library->load()));
    }
};

// Reports `run`'s progress on this thread every kProgressTick while `recognition` runs, and 1
// when it has given its text. A plain timer on the caller's thread: the engine's thread is inside
// whisper.cpp, which calls back only between its graphs.
QCoro::Task<Result<WhisperTranscript, WhisperError>> followed(QCoro::Task<Result<WhisperTranscript, WhisperError>> recognition,
                                                              FollowedRun run, WhisperEngine::ProgressHandler onProgress)
{
    double shown = 0;
    QTimer ticks;
    ticks.setInterval(WhisperEngine::kProgressTick);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double fraction = run.fraction();
        if (fraction <= shown) return;
        shown = fraction;
        onProgress(fraction);
    });
    ticks.start();
    Result<WhisperTranscript, WhisperError> result = co_await std::move(recognition);
    ticks.stop();
    if (result) onProgress(1.0);
    co_return result;
}

// The abort check of the recognition this thread is running, if any. whisper.cpp reports an
// aborted run as a failure ("failed to encode") from the thread that called it.
thread_local const AbortCheck* t_runningCheck = nullptr;

// whisper.cpp and ggml report through one process-wide callback; their chatter goes to debug.
void routeLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        whisper_log_set(
            [](ggml_log_level level, const char* text, void*) {
                const QString line = QString::fromUtf8(text).trimmed();
                if (line.isEmpty()) return;
                // Our own stop (a dictation ended mid-chunk, a skip, a cancel) is no error.
                const bool stopped = t_runningCheck && t_runningCheck->raised();
                if (level == GGML_LOG_LEVEL_ERROR && stopped) qCInfo(lcWhisperLibrary).noquote() << "Stopped on request:" << line;
                else if (level == GGML_LOG_LEVEL_ERROR) qCCritical(lcWhisperLibrary).noquote() << line;
                else if (level == GGML_LOG_LEVEL_WARN) qCWarning(lcWhisperLibrary).noquote() << line;
                else qCDebug(lcWhisperLibrary).noquote() << line;
            },
            nullptr);
    });
}

// A header cut short reads as zeros, which whisper.cpp accepts as an empty test model.
bool hasWhisperShape(whisper_context* context)
{
    return whisper_model_n_vocab(context) >= 51864 && whisper_model_n_audio_layer(context) > 0
           && whisper_model_n_text_layer(context) > 0 && whisper_model_n_mels(context) > 0;
}

// The longest text token in bytes; the special tokens after them never come out of tokenising.
int longestTokenBytes(whisper_context* context)
{
    size_t longest = 1;
    for (whisper_token token = 0; token < whisper_token_eot(context); ++token)
        if (const char* text = whisper_token_to_str(context, token)) longest = std::max(longest, std::strlen(text));
    return int(longest);
}

bool isSoftwareDevice(ggml_backend_dev_t device)
{
    const QString description = QString::fromUtf8(ggml_backend_dev_description(device));
    for (const char* name : {"llvmpipe", "lavapipe", "softpipe", "SwiftShader"})
        if (description.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

struct GpuChoice {
    int index = -1;  // among the GPU devices, as whisper.cpp counts them for gpu_device; -1: none
    QString name;
};

// whisper.cpp recognises on the gpu_device-th device of GPU type (integrated ones included).
GpuChoice chooseGpu(WhisperEngine::Device wanted)
{
    if (wanted == WhisperEngine::Device::Cpu) return {};
    int gpus = 0;
    for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t device = ggml_backend_dev_get(i);
        const enum ggml_backend_dev_type type = ggml_backend_dev_type(device);
        if (type != GGML_BACKEND_DEVICE_TYPE_GPU && type != GGML_BACKEND_DEVICE_TYPE_IGPU) continue;
        const int index = gpus++;
        if (wanted == WhisperEngine::Device::Hardware && isSoftwareDevice(device)) continue;
        return {index, QString::fromUtf8(ggml_backend_dev_description(device))};
    }
    return {};
}

// The words of segment `index` with the times of their tokens, cut at blanks as
// TranscriptText::splitWords cuts the segment's text; empty when they don't match that text.
QList<TranscriptionWord> segmentWords(whisper_context* context, whisper_state* state, int index,
                                      const TranscriptionSegment& segment)
{
    const whisper_token eot = whisper_token_eot(context);
    QList<TranscriptionWord> words;
    QByteArray word;
    double start = 0.0;
    double end = 0.0;
    const auto flush = [&] {
        if (!word.isEmpty()) words.append({QString::fromUtf8(word), start, end});
        word.clear();
    };
    for (int j = 0; j < whisper_full_n_tokens_from_state(state, index); ++j) {
        const whisper_token_data data = whisper_full_get_token_data_from_state(state, index, j);
        if (data.id >= eot) continue;  // timestamps and other special tokens say nothing
        // A token's bytes may end inside a character: words are cut at blanks, never inside one.
        const char* text = whisper_full_get_token_text_from_state(context, state, index, j);
        const double t0 = std::clamp(double(data.t0) / 100.0, segment.startTime, segment.endTime);
        const double t1 = std::clamp(double(data.t1) / 100.0, t0, segment.endTime);
        for (const char* c = text; c && *c; ++c) {
            if (*c == ' ') {
                flush();
                continue;
            }
            if (word.isEmpty()) start = t0;
            word += *c;
            end = t1;
        }
    }
    flush();
    const QStringList expected = TranscriptText::splitWords(segment.text);
    if (expected.size() != words.size()) return {};
    for (qsizetype k = 0; k < words.size(); ++k)
        if (words[k].text != expected[k]) return {};
    return words;
}

QString shown(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("nil");
}

}  // namespace

Result<std::shared_ptr<WhisperEngine>, WhisperError> WhisperEngine::load(const QString& path, int threads, Device device,
                                                                          const QString& costMemory)
{
    routeLibraryLog();
    whisper_context_params params = whisper_context_default_params();
    const GpuChoice gpu = chooseGpu(device);
    params.use_gpu = gpu.index >= 0;
    params.gpu_device = std::max(0, gpu.index);
    auto model = std::make_shared<Model>();
    model->path = path;
    model->device = gpu.index >= 0 ? gpu.name : QStringLiteral("CPU");
    if (gpu.index >= 0) model->measure = ProgressEstimate::Measure::WallTime;
    // The library opens what it is given by name and reads it blocking: it gets the regular file
    // opened here, never a FIFO or device put in the model's place.
    if (const Result<FileDescriptor, RegularFile::OpenError> file = RegularFile::open(QFile::encodeName(path).toStdString(), O_RDONLY))
        model->context.reset(whisper_init_from_file_with_params_no_state(RegularFile::descriptorPath(*file).c_str(), params));
    else
        qCWarning(lcWhisperEngine).noquote() << QFileInfo(path).fileName() << ":" << QString::fromStdString(file.error().reason());
    if (model->context && !hasWhisperShape(model->context.get())) model->context.reset();
    whisper_state* state = model->context ? whisper_init_state(model->context.get()) : nullptr;
    if (!state) {
        qCWarning(lcWhisperEngine).noquote() << "Model load failed:" << QFileInfo(path).fileName();
        return unexpected(WhisperError{WhisperError::Kind::ModelLoadFailed, path});
    }
    model->longestTokenBytes = longestTokenBytes(model->context.get());
    qCInfo(lcWhisperEngine).noquote() << "Model loaded:" << QFileInfo(path).fileName();
    qCInfo(lcWhisperEngine).noquote() << "Recognition runs on:" << model->device;
    threads = threads > 0 ? threads : computeThreads();
    recallFullRunCost(*model, costMemory, threads);
    return std::shared_ptr<WhisperEngine>(new WhisperEngine(std::move(model), state, threads));
}

void WhisperEngine::recallFullRunCost(Model& model, const QString& costMemory, int threads)
{
    const QFileInfo file(model.path);
    model.costMemory = FullRunCostMemory(costMemory);
    model.costKey = {file.absoluteFilePath(), file.size(), file.lastModified().toMSecsSinceEpoch(),
                     FullRunCostMemory::processorName(), model.device, threads};
    const std::optional<double> remembered = model.costMemory.recall(model.costKey);
    if (!remembered) return;
    const double fullMultiplyAdds = multiplyAdds(model.context.get(), kFullWindowPositions);
    const double plausible = fullMultiplyAdds / (model.measure == ProgressEstimate::Measure::ProcessCpuTime
                                                     ? kCpuMultiplyAddsPerMs
                                                     : kGpuMultiplyAddsPerMs);
    if (*remembered < plausible / kPlausibleSpeedFactor || *remembered > plausible * kPlausibleSpeedFactor) {
        qCWarning(lcWhisperEngine) << "Remembered full-run cost not believed:" << *remembered << "ms";
        return;
    }
    model.fullRunCost.store(*remembered);
    model.costPerMultiplyAdd.store(*remembered / fullMultiplyAdds);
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
    m_endAllEpoch.fetch_add(1);  // the executor's destructor then waits only for a run that is ending
}

void WhisperEngine::leaveWeightsToTheProcessEnd() const
{
    // A reference nobody drops. Freeing the default model's 1.6 GB by hand, with the process's
    // threads alive, took 0.9 s of a 1.2 s quit at load 24 and made quits of up to 4.6 s at load
    // 35; the process's own end frees them in a fraction of that.
    static auto* const left = new std::vector<std::shared_ptr<Model>>;
    left->push_back(m_model);
}

PromptBudget WhisperEngine::promptBudget() const
{
    whisper_context* context = m_model->context.get();
    // whisper.cpp conditions on at most half its text context, the previous-text marker
    // included, and keeps the last tokens of a longer prompt.
    const int kept = std::min(fullParams(1, nullptr, nullptr).n_max_text_ctx, whisper_n_text_ctx(context) / 2) - 1;
    // Reading the vocabulary only: safe beside a recognition on the same context.
    auto count = [model = m_model](const QByteArray& utf8) {
        // A token stands for one byte at least, so the buffer suffices; a short one would be
        // answered with the count needed, negated.
        std::vector<whisper_token> tokens(size_t(utf8.size()) + 1);
        const int count = whisper_tokenize(model->context.get(), utf8.constData(), tokens.data(), int(tokens.size()));
        return count < 0 ? -count : count;
    };
    return {std::max(0, kept), m_model->longestTokenBytes, std::move(count)};
}

QString WhisperEngine::modelPath() const
{
    return m_model->path;
}

QString WhisperEngine::deviceName() const
{
    return m_model->device;
}

QCoro::Task<Result<QString, WhisperError>> WhisperEngine::detectLanguage(std::vector<float> samples)
{
    return m_executor.run([this, samples = std::move(samples)]() -> Result<QString, WhisperError> {
        if (samples.size() < kMinimumSamples || samples.size() > size_t(INT_MAX))
            return unexpected(WhisperError{WhisperError::Kind::Failed, QStringLiteral("no speech to detect")});
        Result<QByteArray, int> language = languageOf(samples);
        if (!language) return unexpected(statusError(language.error(), false));
        qCInfo(lcWhisperEngine).noquote() << "Detected language:" << *language;
        return QString::fromUtf8(*language);
    });
}

void WhisperEngine::waitUntilIdle()
{
    m_executor.runSync([] {});
}

bool WhisperEngine::abortAndWait()
{
    m_endAllEpoch.fetch_add(1);
    const bool idle = m_executor.waitForIdle(m_leavingWaitRanOut ? std::chrono::milliseconds(0) : kLeavingWait);
    m_leavingWaitRanOut = !idle;
    return idle;
}

QCoro::Task<Result<QString, WhisperError>> WhisperEngine::transcribe(std::vector<float> samples,
                                                                    std::optional<QString> language,
                                                                    std::optional<QString> prompt, AudioContext context,
                                                                    CancelFlag cancel)
{
    // Nothing of the engine is touched after the wait: the caller may drop it meanwhile.
    auto recognition =
        transcribeWithLanguage(std::move(samples), std::move(language), std::move(prompt), context, false, std::move(cancel));
    Result<WhisperTranscript, WhisperError> result = co_await std::move(recognition);
    if (!result) co_return unexpected(std::move(result).error());
    co_return std::move(result).value().text;
}

QCoro::Task<Result<WhisperTranscript, WhisperError>> WhisperEngine::transcribeWithLanguage(std::vector<float> samples,
                                                                                          std::optional<QString> language,
                                                                                          std::optional<QString> prompt,
                                                                                          AudioContext context,
                                                                                          bool withSegments,
                                                                                          CancelFlag cancel)
{
    qCInfo(lcWhisperEngine).noquote() << QStringLiteral("WhisperEngine.transcribe called with language='%1' prompt='%2'")
                                             .arg(shown(language), prompt ? Log::redacted(*prompt) : QStringLiteral("nil"));
    return run(std::move(samples), request(language, prompt, withSegments, context, std::move(cancel)));
}

QCoro::Task<Result<WhisperTranscript, WhisperError>> WhisperEngine::transcribeWithSegments(std::vector<float> samples,
                                                                                          std::optional<QString> language,
                                                                                          std::optional<QString> prompt,
                                                                                          AudioContext context,
                                                                                          ProgressHandler onProgress,
                                                                                          CancelFlag cancel)
{
    qCInfo(lcWhisperEngine).noquote()
        << QStringLiteral("WhisperEngine.transcribeWithSegments called with language='%1'").arg(shown(language));
    Request asked = request(language, prompt, true, context, std::move(cancel));
    if (!onProgress) return run(std::move(samples), std::move(asked));
    const bool detects = asked.language.isEmpty() && whisper_is_multilingual(m_model->context.get());
    FollowedRun progress{estimateRun(samples.size(), context, detects)};
    asked.libraryProgress = progress.library;
    auto recognition = run(std::move(samples), std::move(asked));
    return followed(std::move(recognition), std::move(progress), std::move(onProgress));
}

std::optional<ProgressEstimate> WhisperEngine::estimateRun(size_t samples, AudioContext context, bool detectsLanguage) const
{
    // A full-window cost comes with a cost per multiply-add (recordCost, the memory).
    const double perMultiplyAdd = m_model->costPerMultiplyAdd.load();
    const double full = m_model->fullRunCost.load();
    if (context == AudioContext::Full ? full <= 0 : perMultiplyAdd <= 0) return std::nullopt;
    whisper_context* model = m_model->context.get();
    const int fitted = fittedAudioContext(samples);
    double expected = context == AudioContext::Fitted ? perMultiplyAdd * multiplyAdds(model, fitted) : full;
    if (detectsLanguage) expected += perMultiplyAdd * multiplyAdds(model, fitted);
    return ProgressEstimate(m_model->measure, expected);
}

void WhisperEngine::recordCost(int positions, bool fullWindow, double cost)
{
    if (fullWindow) m_model->fullRunCost.store(cost);
    m_model->costPerMultiplyAdd.store(cost / multiplyAdds(m_model->context.get(), positions));
    // One write a start: the next start's first full pass then has this one's measure.
    if (fullWindow && !m_model->fullRunRemembered.exchange(true))
        m_model->costWriter.submit([memory = m_model->costMemory, key = m_model->costKey, cost] {
            memory.remember(key, cost);
            return true;
        });
}

WhisperEngine::Request WhisperEngine::request(const std::optional<QString>& language, const std::optional<QString>& prompt,
                                              bool withSegments, AudioContext context, CancelFlag cancel)
{
    return {language ? language->toUtf8() : QByteArray(), prompt ? prompt->toUtf8() : QByteArray(), prompt.has_value(),
            withSegments, context, std::move(cancel), {}};
}

QCoro::Task<Result<WhisperTranscript, WhisperError>> WhisperEngine::run(std::vector<float> samples, Request request)
{
    // An owner going away from now on ends this run, even while it waits for an earlier one.
    const uint64_t epoch = m_endAllEpoch.load();
    return m_executor.run([this, samples = std::move(samples), request = std::move(request), epoch] {
        return recognise(samples, request, epoch);
    });
}

int WhisperEngine::fittedAudioContext(size_t samples)
{
    // The encoder's cost follows its positions; only its attention is padded (to 256), so any
    // count is fine. 0 would mean the full window to whisper.cpp, and very short inputs get a
    // little room.
    constexpr size_t samplesPerPosition = 320;  // the encoder keeps 50 positions a second
    constexpr size_t least = 64;
    constexpr size_t full = 1500;
    return int(std::clamp((samples + samplesPerPosition - 1) / samplesPerPosition, least, full));
}

whisper_full_params WhisperEngine::fullParams(int threads, const char* language, const char* initialPrompt,
                                              int audioContext)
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
    params.audio_ctx = audioContext;
    return params;
}

// whisper.cpp detects the language it isn't given by running the encoder once more, first, and
// with the context the state's previous run left. A 100 ms run with a known language applies a
// context and ends before the encoder.
void WhisperEngine::applyAudioContext(int audioContext)
{
    if (m_stateAudioContext == audioContext) return;
    whisper_full_params params = fullParams(m_threads, "en", nullptr, audioContext);
    params.duration_ms = 100;
    if (whisper_full_with_state(m_model->context.get(), m_state.get(), params, nullptr, 0) == 0)
        m_stateAudioContext = audioContext;
}

// The language is detected here rather than inside the recognition run, at the context fitted to
// the input: a short input's full-context recognition then costs a fraction of an encoder run
// more instead of twice, and what is found no longer depends on what ran before.
Result<QByteArray, int> WhisperEngine::languageOf(const std::vector<float>& samples, std::optional<uint64_t> endAllEpoch,
                                                  const CancelFlag& cancel)
{
    whisper_context* context = m_model->context.get();
    if (!whisper_is_multilingual(context)) return QByteArray("en");
    const int audioContext = fittedAudioContext(samples.size());
    applyAudioContext(audioContext);
    whisper_full_params params = fullParams(m_threads, nullptr, nullptr, audioContext);
    params.detect_language = true;
    std::optional<AbortCheck> check;
    if (endAllEpoch) {
        check = AbortCheck{cancel, &m_endAllEpoch, *endAllEpoch};
        params.abort_callback = &AbortCheck::callback;
        params.abort_callback_user_data = &*check;
    }
    const double start = ProgressEstimate::now(m_model->measure);
    t_runningCheck = check ? &*check : nullptr;
    const int status = whisper_full_with_state(context, m_state.get(), params, samples.data(), int(samples.size()));
    t_runningCheck = nullptr;
    if (status != 0) return unexpected(status);
    recordCost(audioContext, false, ProgressEstimate::now(m_model->measure) - start);
    return QByteArray(whisper_lang_str(whisper_full_lang_id_from_state(m_state.get())));
}

WhisperError WhisperEngine::statusError(int status, bool abortRequested)
{
    if (abortRequested) return WhisperError{WhisperError::Kind::Aborted, {}};
    qCWarning(lcWhisperEngine) << "whisper_full failed with code" << status;
    return WhisperError{WhisperError::Kind::Failed, QString::number(status)};
}

Result<WhisperTranscript, WhisperError> WhisperEngine::recognise(const std::vector<float>& samples, const Request& request,
                                                                 uint64_t endAllEpoch)
{
    // With no samples whisper.cpp would decode the spectrogram left by the previous run, and it
    // fails to detect the language of a few; under 100 ms it recognises nothing anyway.
    if (samples.size() < kMinimumSamples) return WhisperTranscript{};
    if (samples.size() > size_t(INT_MAX))
        return unexpected(WhisperError{WhisperError::Kind::Failed, QStringLiteral("input too long")});

    AbortCheck check{request.cancel, &m_endAllEpoch, endAllEpoch};
    if (check.raised()) return unexpected(WhisperError{WhisperError::Kind::Aborted, {}});

    QByteArray language = request.language;
    // whisper.cpp takes a segment's no-speech probability from the state's first row of logits,
    // which only its language detection's decoding writes: a run given its language reads what
    // the state's last decoding left there, or zeros in a state that never decoded.
    const bool noSpeechMeasured = language.isEmpty() && whisper_is_multilingual(m_model->context.get());
    if (language.isEmpty()) {
        Result<QByteArray, int> detected = languageOf(samples, endAllEpoch, request.cancel);
        if (!detected) return unexpected(statusError(detected.error(), check.raised()));
        language = *detected;
        if (check.raised()) return unexpected(WhisperError{WhisperError::Kind::Aborted, {}});
    }
    const int audioContext = request.context == AudioContext::Fitted ? fittedAudioContext(samples.size()) : 0;
    whisper_full_params params = fullParams(m_threads, language.constData(),
                                            request.hasPrompt ? request.prompt.constData() : nullptr, audioContext);
    // Token times cost a pass over the samples' energy, nothing of the decoding.
    params.token_timestamps = request.withSegments;
    const int positions = audioContext > 0 ? audioContext : kFullWindowPositions;
    params.abort_callback = &AbortCheck::callback;
    params.abort_callback_user_data = &check;
    if (request.libraryProgress) {
        params.progress_callback = [](whisper_context*, whisper_state*, int percent, void* data) {
            static_cast<std::atomic<double>*>(data)->store(std::clamp(percent, 0, 100) / 100.0);
        };
        params.progress_callback_user_data = request.libraryProgress.get();
    }

    whisper_context* context = m_model->context.get();
    whisper_state* state = m_state.get();
    const double start = ProgressEstimate::now(m_model->measure);
    t_runningCheck = &check;
    const int status = whisper_full_with_state(context, state, params, samples.data(), int(samples.size()));
    t_runningCheck = nullptr;
    m_stateAudioContext = audioContext;
    if (status != 0) return unexpected(statusError(status, check.raised()));
    recordCost(positions, audioContext == 0, ProgressEstimate::now(m_model->measure) - start);

    WhisperTranscript transcript;
    transcript.language = QString::fromUtf8(language);
    QByteArray full;
    const int count = whisper_full_n_segments_from_state(state);
    for (int i = 0; i < count; ++i) {
        if (noSpeechMeasured && whisper_full_get_segment_no_speech_prob_from_state(state, i) > kNoSpeechLimit) continue;
        const char* text = whisper_full_get_segment_text_from_state(state, i);
        if (!text || !*text) continue;
        full += text;
        if (!request.withSegments) continue;
        const QString trimmed = QString::fromUtf8(text).trimmed();
        if (trimmed.isEmpty()) continue;
        TranscriptionSegment segment{trimmed, double(whisper_full_get_segment_t0_from_state(state, i)) / 100.0,
                                     double(whisper_full_get_segment_t1_from_state(state, i)) / 100.0};
        segment.words = segmentWords(context, state, i, segment);
        transcript.segments.append(std::move(segment));
    }
    transcript.text = TranscriptText::filterHallucinations(QString::fromUtf8(full).trimmed());
    return transcript;
}
