/*
 * Loads the speech model on a pool of the engine's own and synthesises text chunk by chunk on Qt's
 * global pool, with coroutines carrying the results back to the engine's fields. loadModel() has
 * to succeed before generate() can do anything but fail. Work on other threads holds copies of
 * what it needs, never the engine, and each coroutine checks a QPointer after waiting, since the
 * engine may have been destroyed by then. A cancel flag serves both to stop work and, by
 * comparison with the member, to tell whether that work still owns the shared fields.
 */
#include "speech/Qwen3TTSEngine.h"

#include "modelsupport/HuggingFaceDownloader.h"
#include "base/L10n.h"
#include "base/TextCounts.h"
#include "platform/text/SentenceTokenizer.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

Q_LOGGING_CATEGORY(lcQwen3TTSEngine, "com.parlanscribe.Qwen3TTSEngine")

namespace {

constexpr int kSingleChunkLimit = 81;  // texts shorter than this are never cut
constexpr int kChunkSize = 120;
// Asked of the model's folder along with its weights; the tokenizer's folder is checked without
// them.
const std::vector<std::string> kModelExtraFiles{"vocab.json", "merges.txt", "tokenizer_config.json"};

QString seconds(std::size_t samples)
{
    return QString::number(static_cast<double>(samples) / Qwen3TTSEngine::kSampleRate, 'f', 1);
}

}  // namespace

Qwen3TTSEngine::Qwen3TTSEngine(Qwen3ModelLoader loader, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)), m_loadPool(std::make_unique<QThreadPool>()),
      m_cacheLookups(QString::fromStdString(HuggingFaceDownloader::cacheRoot(kCacheFolder).string()))
{
}

Qwen3TTSEngine::~Qwen3TTSEngine()
{
    // The flag is raised before the wait below, so the running chunk can end at its next poll
    // instead of synthesising to the end. That wait has no deadline, unlike the one for loads.
    cancelGeneration();
    if (m_activeChunk) m_activeChunk->waitForFinished();
    cancelLoad();
    // waitForDone() takes milliseconds, so the deadline of 5 s becomes 5000. The pool is released
    // on a timeout because QThreadPool's destructor would itself wait for the running load.
    if (!m_loadPool->waitForDone(static_cast<int>(std::chrono::milliseconds(kTeardownDeadline).count()))) {
        // A load past its download (reading weights) goes on; it holds nothing of the engine's,
        // so its pool is let go rather than waited for, and the process may end around it.
        qCWarning(lcQwen3TTSEngine) << "Qwen3-TTS load still running at teardown; not waiting for it";
        (void)m_loadPool.release();
    }
}

void Qwen3TTSEngine::cancelLoad()
{
    m_loadCancel.cancel();
}

void Qwen3TTSEngine::cancelGeneration()
{
    // Only raises the flag. The generation resets the fields itself when it next resumes, so
    // isGenerating() stays true until the running chunk has returned.
    if (m_generation) m_generation->cancel();
}

QStringList Qwen3TTSEngine::speakerNames() const
{
    QStringList names;
    if (m_model)
        for (const std::string& name : m_model->speakerNames()) names.append(QString::fromStdString(name));
    return names;
}

QCoro::Task<Result<void, Qwen3TTSEngine::LoadError>> Qwen3TTSEngine::loadModel()
{
    if (m_isModelLoaded) co_return {};
    // A load that starts beside a running one shares its flag, so one Cancel stops both.
    if (!m_isDownloading || m_loadCancel.isCancelled()) m_loadCancel = CancelFlag();
    // Kept as a copy because a later load may replace m_loadCancel while this one waits. A flag
    // already raised is replaced above, otherwise a load started after a cancel would end as
    // cancelled too.
    const CancelFlag cancel = m_loadCancel;
    setDownloading(true);
    setDownloadProgress(0);
    setError(std::nullopt);
    QPointer<Qwen3TTSEngine> self(this);
    const Qwen3ModelLoader loader = m_loader;
    // Called on the worker thread, so the update is queued to the application object's thread and
    // `self` is examined only there. The application serves as context because the engine may be
    // gone by then.
    auto progress = [self](double fraction) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, fraction] {
            if (self) self->setDownloadProgress(fraction);
        }, Qt::QueuedConnection);
    };
    // Everything is captured by value; this is what lets the destructor leave a slow load running.
    QFuture<Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError>> loading = QtConcurrent::run(m_loadPool.get(), [loader, progress, cancel]()
        -> Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError> {
        if (!loader) return unexpected(Qwen3LoadError{Qwen3LoadError::Kind::Unavailable, "This build has no neural voice model."});
        auto loaded = loader(progress, cancel.raised());
        // Warming up happens here, on the worker, before the engine publishes the model; a
        // cancelled load skips it.
        if (loaded && *loaded && !cancel.isCancelled()) (*loaded)->warmUp();
        return loaded;
    });
    auto loaded = co_await loading;
    if (!self) co_return unexpected(LoadError{QStringLiteral("The engine is gone."), true});
    // Checked before the result, so a model that finished loading despite the cancel is dropped.
    // The downloading state is cleared only while m_loadCancel is still this load's flag: a newer
    // load with its own flag is still running.
    if (cancel.isCancelled()) {
        // Whatever the loader got to, the user asked to stop: no model, and no error to show.
        if (m_loadCancel == cancel) setDownloading(false);
        qCInfo(lcQwen3TTSEngine) << "Qwen3-TTS load cancelled";
        // Not awaited: a QCoro task starts at once and runs on by itself after the returned object
        // is dropped.
        lookForModel();  // what the load left on disk
        co_return unexpected(LoadError{QString(), true});
    }
    if (!loaded || !*loaded) {
        // A success holding a null pointer is turned into a failure, so m_model is only ever set
        // to a real model.
        const Qwen3LoadError failure = loaded ? Qwen3LoadError{Qwen3LoadError::Kind::Unusable, "The model loader returned nothing."} : loaded.error();
        const QString message = failure.errorDescription();
        setDownloading(false);
        setError(message);
        // The loader's English words, the transfer's own among them.
        qCCritical(lcQwen3TTSEngine).noquote() << "Failed to load Qwen3-TTS:" << QString::fromStdString(failure.message);
        lookForModel();  // what the load left on disk
        co_return unexpected(LoadError{message, false, QString::fromStdString(failure.message)});
    }
    // Set before isModelLoaded turns true, so whoever reacts to that signal can already ask for
    // speakers or generate.
    m_model = std::move(*loaded);
    emit modelChanged();
    setModelOnDisk(ModelOnDisk::Complete);
    setModelLoaded(true);
    setDownloading(false);
    setDownloadProgress(1.0);
    qCInfo(lcQwen3TTSEngine).noquote() << "Qwen3-TTS model loaded, speakers:" << speakerNames().join(QStringLiteral(", "));
    co_return {};
}

void Qwen3TTSEngine::unloadModel()
{
    // Drops only the engine's reference. A generation already past its start-up holds its own and
    // finishes its chunks with the old model, which is freed with the last reference.
    m_model.reset();
    emit modelChanged();
    setModelLoaded(false);
    qCInfo(lcQwen3TTSEngine) << "Qwen3-TTS model unloaded";
}

bool Qwen3TTSEngine::isModelDownloaded()
{
    // The downloader's own cache resolution and completeness test: an emptied or half-fetched
    // folder is not a downloaded model, wherever the environment moved the cache.
    const auto model = HuggingFaceDownloader::cacheDirectory(kModelRepository, kCacheFolder);
    const auto tokenizer = HuggingFaceDownloader::cacheDirectory(kTokenizerRepository, kCacheFolder);
    return model && tokenizer && HuggingFaceDownloader::weightsExist(*model, kModelExtraFiles)
        && HuggingFaceDownloader::weightsExist(*tokenizer);
}

QCoro::Task<Qwen3TTSEngine::ModelOnDisk> Qwen3TTSEngine::lookForModel()
{
    QPointer self(this);
    // The lambda captures nothing, so a look that outlasts the engine touches none of its members.
    auto looking = m_cacheLookups.run([] { return isModelDownloaded(); });
    const Result<bool, FolderNoAnswer> complete = co_await std::move(looking);
    // No answer gives NotAnswering; an answer gives Complete or Incomplete by its value.
    const ModelOnDisk onDisk = !complete ? ModelOnDisk::NotAnswering : *complete ? ModelOnDisk::Complete : ModelOnDisk::Incomplete;
    if (!self) co_return onDisk;
    // A load finished meanwhile knows better.
    if (m_isModelLoaded) co_return ModelOnDisk::Complete;
    // An answer clears the error only if it is the text an unanswered look would have set, so the
    // message of a failed load survives a later look.
    if (!complete) setError(complete.error().errorDescription());
    else if (m_error == FolderNoAnswer{m_cacheLookups.folder()}.errorDescription()) setError(std::nullopt);
    setModelOnDisk(onDisk);
    co_return onDisk;
}

QCoro::Task<Result<Qwen3TTSEngine::Speech, Qwen3TTSError>> Qwen3TTSEngine::generate(
    QString text, std::optional<QString> language, std::optional<QString> speaker, float temperature, float topP,
    float repetitionPenalty, float eosLogitBias, CancelFlag flag)
{
    if (!m_model) co_return unexpected(Qwen3TTSError::ModelNotLoaded);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return unexpected(Qwen3TTSError::EmptyText);

    // One synthesis at a time: the older generation is told to stop and its chunk is awaited.
    // This generation takes the shared fields before waiting, so the older one's clean-up
    // leaves them alone and the engine never reads as idle in between.
    cancelGeneration();
    QPointer<Qwen3TTSEngine> self(this);
    m_generation = flag;
    setGenerating(true);
    // Only this generation's own clean-up may reset the shared fields: once a newer one has
    // replaced the flag, the fields are the newer one's.
    auto cleanUp = [self, flag] {
        if (!self || self->m_generation != flag) return;
        self->setGenerating(false);
        self->setChunks(0, 0);
        self->m_generation.reset();
    };
    if (m_activeChunk) {
        // A copy, because m_activeChunk may be reset or replaced while this coroutine is
        // suspended.
        QFuture<std::vector<float>> older = *m_activeChunk;
        co_await older;
        if (!self) co_return unexpected(Qwen3TTSError::Cancelled);
        if (flag.isCancelled()) {  // an even newer request came while this one waited
            cleanUp();
            co_return unexpected(Qwen3TTSError::Cancelled);
        }
    }

    const std::shared_ptr<Qwen3SpeechModel> model = m_model;  // held through every chunk
    const std::string languageName = Qwen3TTSEngine::languageName(language).toStdString();
    // Without a requested speaker the first of the model's sorted names is used; a model without
    // speaker tables leaves this empty.
    std::optional<std::string> chosenSpeaker;
    if (speaker) chosenSpeaker = speaker->toStdString();
    else if (const auto names = model->speakerNames(); !names.empty()) chosenSpeaker = names.front();
    const QStringList chunks = splitIntoChunks(trimmed, language);
    setChunks(0, static_cast<int>(chunks.size()));

    std::vector<float> all;
    int completed = 0;
    for (const QString& chunk : chunks) {
        if (flag.isCancelled()) {
            cleanUp();
            co_return unexpected(Qwen3TTSError::Cancelled);
        }
        Qwen3SpeechModel::Sampling sampling;
        sampling.temperature = temperature;
        sampling.topP = topP;
        sampling.repetitionPenalty = repetitionPenalty;
        sampling.eosLogitBias = eosLogitBias;
        sampling.topK = 50;
        sampling.minP = 0;
        // Capped per chunk, so a runaway chunk cannot use up the allowance of the others.
        sampling.maxTokens = tokenCap(chunk, language);
        const std::string chunkText = chunk.toStdString();
        // The captured shared_ptr keeps the model alive through the call even if it is unloaded or
        // the engine goes. The flag is the same one the caller holds, so raising it reaches the
        // model's polling.
        QFuture<std::vector<float>> synthesis = QtConcurrent::run([model, chunkText, languageName, chosenSpeaker, sampling, flag] {
            return model->synthesize(chunkText, languageName, chosenSpeaker, sampling, [flag] { return flag.isCancelled(); });
        });
        // Stored before waiting, so a newer generation or the destructor can find this chunk and
        // wait for it.
        m_activeChunk = synthesis;
        std::vector<float> samples = co_await synthesis;
        if (!self) co_return unexpected(Qwen3TTSError::Cancelled);
        // A newer generation that took over meanwhile waits for this chunk and then starts its own.
        if (m_generation == flag) m_activeChunk.reset();
        // Must come before the samples are appended: a cancelled synthesis returns an empty array,
        // which would otherwise pass for a finished chunk and leave a gap in the speech.
        if (flag.isCancelled()) {
            qCInfo(lcQwen3TTSEngine).nospace() << "Qwen3-TTS generation cancelled after " << completed << "/" << chunks.size() << " chunk(s)";
            cleanUp();
            co_return unexpected(Qwen3TTSError::Cancelled);
        }
        const std::size_t count = samples.size();
        all.insert(all.end(), samples.begin(), samples.end());
        ++completed;
        if (m_generation == flag) setChunks(completed, static_cast<int>(chunks.size()));
        qCInfo(lcQwen3TTSEngine).noquote().nospace()
            << "Qwen3-TTS chunk: " << characterCount(chunk) << " characters → " << count << " samples (" << seconds(count) << "s)";
        // With a cap of 100 tokens the limit is 100 × 1920 = 192000 samples, or 8.0 s. Reaching it
        // is only logged; the samples stay in the result.
        if (count >= static_cast<std::size_t>(sampling.maxTokens) * kSamplesPerFrame)
            qCCritical(lcQwen3TTSEngine).nospace() << "Qwen3-TTS chunk hit length cap (" << sampling.maxTokens << " tokens) for "
                                                   << characterCount(chunk) << " chars — model did not emit EOS, output trimmed";
    }
    qCInfo(lcQwen3TTSEngine).noquote().nospace()
        << "Qwen3-TTS total: " << all.size() << " samples (" << seconds(all.size()) << "s), " << chunks.size()
        << " chunk(s), temp=" << temperature << ", eosBias=" << eosLogitBias;
    // Also sets both chunk counts back to 0, so observers do not see the final total linger after
    // the speech is done.
    cleanUp();
    co_return Speech{std::move(all), kSampleRate};
}

// Only the first two characters count: "pt-BR" gives "portuguese". The comparison is
// case-sensitive, and a missing or unlisted code gives "english".
QString Qwen3TTSEngine::languageName(const std::optional<QString>& code)
{
    if (!code) return QStringLiteral("english");
    static const std::pair<const char*, const char*> names[] = {
        {"ru", "russian"}, {"en", "english"}, {"es", "spanish"}, {"zh", "chinese"}, {"ko", "korean"},
        {"fr", "french"}, {"it", "italian"}, {"ja", "japanese"}, {"de", "german"}, {"pt", "portuguese"},
    };
    const QString prefix = code->left(2);
    for (const auto& [key, name] : names)
        if (prefix == QLatin1String(key)) return QString::fromLatin1(name);
    return QStringLiteral("english");
}

// Packs whole sentences greedily into chunks of up to kChunkSize characters, counting the joining
// space. Sentences of 50, 60 and 30 characters give two chunks: 50 + 1 + 60 = 111 fits, 111 + 1 +
// 30 = 142 does not. A sentence longer than the limit is not cut and becomes a chunk of its own.
QStringList Qwen3TTSEngine::splitIntoChunks(const QString& text, const std::optional<QString>& code)
{
    if (characterCount(text) < kSingleChunkLimit) return {text};
    QStringList sentences;
    for (const QString& sentence : SentenceTokenizer::sentences(text, code ? code->left(2) : QString())) {
        const QString trimmed = sentence.trimmed();
        if (!trimmed.isEmpty()) sentences.append(trimmed);
    }
    // If the tokenizer finds no sentence, the text is kept whole rather than lost.
    if (sentences.size() <= 1) return sentences.isEmpty() ? QStringList{text} : sentences;
    QStringList chunks;
    QString current;
    for (const QString& sentence : sentences) {
        if (current.isEmpty()) current = sentence;
        else if (characterCount(current) + 1 + characterCount(sentence) <= kChunkSize) current += QLatin1Char(' ') + sentence;
        else {
            chunks.append(current);
            current = sentence;
        }
    }
    // The loop appends a chunk only when the next sentence does not fit, so the last one is still
    // pending here.
    if (!current.isEmpty()) chunks.append(current);
    return chunks;
}

// Scales the cap with the chunk's length, more steeply for Chinese, Japanese and Korean. 100
// English characters give 240 tokens, 10 give 24, raised to 100, and 100 Chinese ones give 560,
// lowered to 500.
int Qwen3TTSEngine::tokenCap(const QString& chunk, const std::optional<QString>& code)
{
    const QString prefix = code ? code->left(2) : QString();
    const bool wide = prefix == QLatin1String("zh") || prefix == QLatin1String("ja") || prefix == QLatin1String("ko");
    const double factor = wide ? 5.6 : 2.4;
    const auto cap = static_cast<long long>(factor * static_cast<double>(characterCount(chunk)));
    // Clamped while still a long long, so the narrowing to int cannot overflow.
    return static_cast<int>(std::clamp(cap, 100LL, 500LL));
}

void Qwen3TTSEngine::setModelLoaded(bool loaded)
{
    // As in the setters below, an unchanged value emits nothing, and the field is assigned before
    // the signal so that slots read the new value.
    if (m_isModelLoaded == loaded) return;
    m_isModelLoaded = loaded;
    emit isModelLoadedChanged();
}

void Qwen3TTSEngine::setDownloading(bool downloading)
{
    if (m_isDownloading == downloading) return;
    m_isDownloading = downloading;
    emit isDownloadingChanged();
}

void Qwen3TTSEngine::setDownloadProgress(double progress)
{
    if (m_downloadProgress == progress) return;
    m_downloadProgress = progress;
    emit downloadProgressChanged();
}

void Qwen3TTSEngine::setGenerating(bool generating)
{
    if (m_isGenerating == generating) return;
    m_isGenerating = generating;
    emit isGeneratingChanged();
}

void Qwen3TTSEngine::setError(const std::optional<QString>& error)
{
    if (m_error == error) return;
    m_error = error;
    emit errorChanged();
}

void Qwen3TTSEngine::setModelOnDisk(ModelOnDisk onDisk)
{
    if (m_modelOnDisk == onDisk) return;
    m_modelOnDisk = onDisk;
    emit modelOnDiskChanged();
}

void Qwen3TTSEngine::setChunks(int completed, int total)
{
    // Both counts share one signal and are stored before it goes out, so a slot never sees a new
    // count beside an old total.
    if (m_completedChunks == completed && m_totalChunks == total) return;
    m_completedChunks = completed;
    m_totalChunks = total;
    emit chunksChanged();
}
