/*
 * Speaks text and exports it to audio files, choosing between a system voice and a neural engine.
 * Neural speech runs as a coroutine that loads the model if needed, generates samples and hands
 * them to the player as WAV data; the player's callbacks come back through the event loop. What
 * ties these steps together is m_qwen3Generation: stop() raises it, and a task or callback holding
 * an older number leaves the state alone. Exports follow a path of their own, guarded by a cancel
 * flag instead of the counter. The private setters emit only on a real change, so any step may set
 * a flag again.
 */
#include "speech/TextToSpeechService.h"

#include "base/AtomicFile.h"
#include "modelsupport/WAVWriter.h"
#include "platform/audio/M4AExport.h"
#include "platform/audio/PcmWav.h"
#include "platform/audio/PulseAudioOutput.h"
#include "base/L10n.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcTextToSpeechService, "com.parlanscribe.TextToSpeechService")

namespace {

TTSExportError exportError(Qwen3TTSError error)
{
    // Adding 1 keeps an enumerator of value 0 apart from code 0, which cancelled() carries: value
    // 0 is reported as 1, value 2 as 3.
    if (error == Qwen3TTSError::Cancelled) return TTSExportError::cancelled();
    return TTSExportError::failed(static_cast<int>(error) + 1, errorDescription(error));
}

}  // namespace

TextToSpeechService::TextToSpeechService(Qwen3ModelLoader qwen3Loader, QObject* parent)
    : TextToSpeechService(std::make_unique<SystemTTSEngine>(), std::make_unique<Qwen3TTSEngine>(std::move(qwen3Loader)),
                          std::make_unique<PulseAudioOutput>(), parent)
{
}

TextToSpeechService::TextToSpeechService(std::unique_ptr<SystemTTSEngine> systemEngine, std::unique_ptr<Qwen3TTSEngine> qwen3Engine,
                                         std::unique_ptr<AudioOutput> player, QObject* parent)
    : QObject(parent), m_systemEngine(std::move(systemEngine)), m_qwen3Engine(std::move(qwen3Engine)), m_player(std::move(player))
{
    // The status text is not stored but built from the engine's chunk counts at each read, so a
    // change of the counts has to be announced as a change of the text.
    connect(m_qwen3Engine.get(), &Qwen3TTSEngine::chunksChanged, this, &TextToSpeechService::generationStatusTextChanged);
    SystemTTSEngine* system = m_systemEngine.get();
    // The system engine's speaking and exporting signals end in the same signals that
    // setQwen3Playing() and setQwen3Exporting() emit, because isPlaying() and isExporting()
    // combine both engines.
    connect(system, &SystemTTSEngine::isSpeakingChanged, this, &TextToSpeechService::isPlayingChanged);
    connect(system, &SystemTTSEngine::isExportingChanged, this, &TextToSpeechService::isExportingChanged);
    connect(system, &SystemTTSEngine::isPausedChanged, this, &TextToSpeechService::isPausedChanged);
    connect(system, &SystemTTSEngine::spokenTextChanged, this, &TextToSpeechService::spokenTextChanged);
    connect(system, &SystemTTSEngine::highlightRangeChanged, this, &TextToSpeechService::highlightRangeChanged);
    connect(system, &SystemTTSEngine::outputFailed, this, &TextToSpeechService::outputFailed);
}

TextToSpeechService::~TextToSpeechService()
{
    // The conversion runs on a pool thread with its own copies of the paths and the flag and can
    // outlast this object. Raising the flag is how it learns that it should end.
    if (m_exportCancel) m_exportCancel->cancel();
    m_player.reset();  // joins its thread: no marker comes in after this
}

QCoro::Task<bool> TextToSpeechService::useQwen3(UserSettings settings)
{
    // The cheap answers come first: the files are looked for only when the neural engine is chosen
    // and not yet loaded. Members are not used after the wait, so callers must check for
    // themselves that the service still exists.
    if (settings.ttsEngine != TTSEngineType::Qwen3) co_return false;
    if (m_qwen3Engine->isModelLoaded()) co_return true;
    // A cache that does not answer is named by the engine; the system voice reads meanwhile.
    auto looking = m_qwen3Engine->lookForModel();
    co_return co_await std::move(looking) == Qwen3TTSEngine::ModelOnDisk::Complete;
}

void TextToSpeechService::speak(const QString& text, const std::optional<QString>& language, const UserSettings& settings)
{
    const bool neural = settings.ttsEngine == TTSEngineType::Qwen3;
    setCurrentEngineType(neural ? TTSEngineType::Qwen3 : TTSEngineType::System);
    // Must come before the counter is read below. With the counter at 4, stop() makes it 5 and the
    // new task starts with 5; a task started with 4 would count as outdated from its first check.
    stop();
    if (!neural) {
        m_systemEngine->speak(text, language, settings);
        return;
    }
    // stop() ends neural speech only, so without this the system voice would go on talking over
    // the neural one.
    m_systemEngine->stop();
    // The task is not awaited. QCoro starts it at once and lets it run on after the returned
    // handle is dropped, so speak() returns at the first real wait.
    runQwen3Speech(text, language, settings, m_qwen3Generation);
}

void TextToSpeechService::speakWithSystemVoice(const QString& text, const std::optional<QString>& language, const UserSettings& settings)
{
    m_systemEngine->speak(text, language, settings);
}

QCoro::Task<> TextToSpeechService::runQwen3Speech(QString text, std::optional<QString> language, UserSettings settings,
                                                  qint64 generation)
{
    // Each wait gives control back to the event loop, where a stop, a newer speech or the end of
    // the service can happen. After each one the task therefore checks `self` before touching a
    // member, and the counter before changing state. The parameters are taken by value because the
    // caller's references may be gone by then.
    QPointer<TextToSpeechService> self(this);
    // Every stop and every newer speech raises the counter: that alone disowns this task.
    auto current = [&] { return self && self->m_qwen3Generation == generation; };
    // Checks ownership itself: by the time an outdated task fails, the flags may already describe
    // a newer speech, and clearing them would hide it.
    auto failed = [&](const QString& message) {
        if (!self || self->m_qwen3Generation != generation) return;
        self->setGenerating(false);
        self->setQwen3Playing(false);
        qCCritical(lcTextToSpeechService).noquote() << "Qwen3 speak failed:" << message;
    };

    if (!m_qwen3Engine->isModelLoaded()) {
        // Answered at once: the look at the model's files may take the cache's bound.
        setGenerating(true);
        auto choosing = useQwen3(settings);
        const bool neural = co_await std::move(choosing);
        if (!current()) co_return;
        if (!neural) {
            // Not downloaded (or its cache does not answer): the system voice reads instead.
            setGenerating(false);
            setCurrentEngineType(TTSEngineType::System);
            m_systemEngine->speak(text, language, settings);
            co_return;
        }
        auto loading = m_qwen3Engine->loadModel();
        const Result<void, Qwen3TTSEngine::LoadError> loaded = co_await std::move(loading);
        if (!self) co_return;
        if (!loaded) {
            if (loaded.error().cancelled) qCInfo(lcTextToSpeechService) << "Qwen3 speak cancelled";
            else failed(loaded.error().logged);
            co_return;
        }
    }
    // A stop or newer speech during the load ends the task here, before the engine is asked to
    // generate.
    if (!current()) co_return;
    // Changes nothing after the load path above, which has set the flag already; it matters when
    // the model was loaded from the start.
    setGenerating(true);
    auto generating = m_qwen3Engine->generate(text, language, settings.ttsSpeaker, settings.ttsTemperature, settings.ttsTopP,
                                              settings.ttsRepetitionPenalty, settings.ttsEosLogitBias);
    const Result<Qwen3TTSEngine::Speech, Qwen3TTSError> speech = co_await std::move(generating);
    if (!self) co_return;
    if (!speech) {
        // stop() raises the counter before it cancels the engine, so a cancelled result with the
        // counter unchanged did not come from stop(). The flag then has to follow what the engine
        // is doing now.
        if (speech.error() == Qwen3TTSError::Cancelled) {
            // An export that took the engine over keeps it generating.
            if (m_qwen3Generation == generation) setGenerating(m_qwen3Engine->isGenerating());
            qCInfo(lcTextToSpeechService) << "Qwen3 speak cancelled";
        } else {
            const L10n::EnglishScope english;
            failed(errorDescription(speech.error()));
        }
        co_return;
    }
    if (m_qwen3Generation != generation) co_return;
    setGenerating(false);
    // No samples is not a failure: the task ends quietly, with the generating flag already cleared
    // and the player untouched.
    if (speech->samples.empty()) co_return;
    // Playback uses the same WAV encoder as the export, and play() reads the bytes back into the
    // samples the player takes.
    if (!play(makeWAVData(speech->samples, speech->sampleRate), generation)) {
        failed(QStringLiteral("the audio could not be played"));
        co_return;
    }
    // 36000 samples at a rate of 24000 are logged as 1.5s. A rate below 1 gives 0.0 instead of a
    // division by zero.
    const double duration = speech->sampleRate < 1 ? 0.0 : static_cast<double>(speech->samples.size()) / speech->sampleRate;
    qCInfo(lcTextToSpeechService).noquote() << "Qwen3 playback started:" << QString::number(duration, 'f', 1) + QLatin1Char('s');
}

bool TextToSpeechService::play(const QByteArray& wav, qint64 generation)
{
    // Unreadable WAV data is the only case that returns false. A failure of the output itself
    // arrives later, through the callback given to begin().
    const std::optional<PcmWav> pcm = PcmWav::read(wav);
    if (!pcm) return false;
    QPointer<TextToSpeechService> self(this);
    m_player->begin(pcm->sampleRate, [self, generation](const QString& reason) {
        QMetaObject::invokeMethod(self, [self, generation, reason] {
            if (self) self->playbackFailed(generation, reason);
        }, Qt::QueuedConnection);
    });
    m_player->write(pcm->samples);
    // The mark goes in after the samples, so it stands for the end of this speech. Both callbacks
    // carry the generation number, which lets the receiver tell a late one from a current one.
    m_player->mark([self, generation] {
        QMetaObject::invokeMethod(self, [self, generation] {
            if (self) self->playbackFinished(generation);
        }, Qt::QueuedConnection);
    });
    // Setting this after begin() and mark() is early enough: their callbacks are queued to this
    // object's event loop and cannot run before play() has returned.
    m_playing = generation;
    setQwen3Playing(true);
    return true;
}

void TextToSpeechService::playbackFinished(qint64 generation)
{
    // A marker may already be queued when its speech is stopped. If speech 5 has ended that way
    // and 6 is playing, the marker for 5 does not match; after a plain stop m_playing is empty,
    // which matches no number.
    if (m_playing != generation) return;
    m_playing.reset();
    setQwen3Playing(false);
}

void TextToSpeechService::playbackFailed(qint64 generation, const QString& reason)
{
    if (m_playing != generation) return;
    m_playing.reset();
    setQwen3Playing(false);
    qCWarning(lcTextToSpeechService).noquote() << "Qwen3 playback stopped: the sound output failed:" << reason;
    // Emitted last, when the state already says that playback is over, so a listener that starts a
    // new speech from here does not have it overwritten.
    emit outputFailed(reason);
}

void TextToSpeechService::stop()
{
    // Raised before anything is cancelled, so a task that wakes up because of the cancel already
    // finds itself outdated. Such a task leaves the flags alone, which is why they are cleared
    // here.
    ++m_qwen3Generation;
    m_qwen3Engine->cancelGeneration();
    m_player->stop();
    m_playing.reset();
    setQwen3Playing(false);
    setGenerating(false);
}

void TextToSpeechService::stopAll()
{
    m_systemEngine->stop();
    stop();
}

void TextToSpeechService::pause()
{
    if (m_currentEngineType == TTSEngineType::System) m_systemEngine->pause();
}

void TextToSpeechService::resume()
{
    if (m_currentEngineType == TTSEngineType::System) m_systemEngine->resume();
}

QCoro::Task<> TextToSpeechService::preloadQwen3ModelIfNeeded(UserSettings settings)
{
    if (settings.ttsEngine != TTSEngineType::Qwen3 || m_qwen3Engine->isModelLoaded()) co_return;
    QPointer<TextToSpeechService> self(this);
    auto looking = m_qwen3Engine->lookForModel();
    const Qwen3TTSEngine::ModelOnDisk onDisk = co_await std::move(looking);
    // The loaded check is repeated because a speech or an export may have loaded the model during
    // the look at the disk.
    if (!self || onDisk != Qwen3TTSEngine::ModelOnDisk::Complete || m_qwen3Engine->isModelLoaded()) co_return;
    auto loading = m_qwen3Engine->loadModel();
    [[maybe_unused]] const Result<void, Qwen3TTSEngine::LoadError> loaded = co_await std::move(loading);  // the engine keeps its error text
}

QString TextToSpeechService::generationStatusText() const
{
    // Counts are shown only from two chunks up: with 2 of 5 done the text gets "2" and "5", while
    // a single chunk gets the plain text.
    if (m_isGenerating && m_qwen3Engine->totalChunks() > 1)
        return L10n::format(QT_TRID_NOOP("tts.generatingProgress "), QString::number(m_qwen3Engine->completedChunks()),
                            QString::number(m_qwen3Engine->totalChunks()));
    return L10n::text(QT_TRID_NOOP("tts.generating"));
}

QCoro::Task<Result<void, TTSExportError>> TextToSpeechService::exportQwen3ToFile(QString text, std::optional<QString> language,
                                                                                 UserSettings settings, QString destination)
{
    QPointer<TextToSpeechService> self(this);
    const CancelFlag cancel;
    // cancelExport() and the destructor reach the running export through this member, and finish()
    // uses it to tell whether the state still belongs to this export.
    m_exportCancel = cancel;
    setQwen3Exporting(true);
    // Every ending with the service still alive goes through here. The shared state is reset only
    // while m_exportCancel is this export's own flag; if a later export has put its flag there,
    // the earlier one just returns its result.
    auto finish = [self, cancel](Result<void, TTSExportError> result) {
        if (self && self->m_exportCancel == cancel) {
            self->m_exportCancel.reset();
            // A speech that took the engine over keeps it generating.
            self->setGenerating(self->m_qwen3Engine->isGenerating());
            self->setQwen3Exporting(false);
        }
        return result;
    };

    if (!m_qwen3Engine->isModelLoaded()) {
        auto loading = m_qwen3Engine->loadModel();
        const Result<void, Qwen3TTSEngine::LoadError> loaded = co_await std::move(loading);
        // A service that has gone away is reported as a cancel, the kind callers may stay silent
        // about.
        if (!self) co_return unexpected(TTSExportError::cancelled());
        if (!loaded && loaded.error().cancelled) co_return finish(unexpected(TTSExportError::cancelled()));
        if (!loaded) co_return finish(unexpected(TTSExportError::failed(-5, loaded.error().message)));
    }
    // loadModel() is not given the flag, so a cancel during a load that succeeds is noticed here.
    if (cancel.isCancelled()) co_return finish(unexpected(TTSExportError::cancelled()));
    setGenerating(true);
    auto generating = m_qwen3Engine->generate(text, language, settings.ttsSpeaker, settings.ttsTemperature, settings.ttsTopP,
                                              settings.ttsRepetitionPenalty, settings.ttsEosLogitBias, cancel);
    const Result<Qwen3TTSEngine::Speech, Qwen3TTSError> speech = co_await std::move(generating);
    if (!self) co_return unexpected(TTSExportError::cancelled());
    if (!speech) co_return finish(unexpected(exportError(speech.error())));
    setGenerating(false);
    // A cancel while the last chunk came in ends the export here, with no file.
    if (cancel.isCancelled()) co_return finish(unexpected(TTSExportError::cancelled()));

    // The speech as WAV in an unnamed file beside the destination: nothing of it outlives the
    // export, however the process ends.
    if (speech->samples.size() > WAVWriter::kMaxSamples || speech->sampleRate < 0)
        co_return finish(unexpected(TTSExportError::failed(-3, QStringLiteral("The speech is too long for a WAV file"))));
    Result<AtomicFile::Pending, std::string> wav = AtomicFile::Pending::create(destination.toStdString(), AtomicFile::Access::Private);
    if (wav) {
        // A failed write replaces the pending file with its error, so creating and writing share
        // the one report below.
        if (auto written = wav->append(WAVWriter::encode(speech->samples, speech->sampleRate)); !written) wav = unexpected(written.error());
    }
    if (!wav) co_return finish(unexpected(TTSExportError::failed(-3, QStringLiteral("Cannot write %1").arg(QString::fromStdString(wav.error())))));
    // This path leads to the unnamed file held by `wav`, which therefore has to stay alive until
    // the conversion has been awaited.
    const std::filesystem::path source = wav->path();
    const std::filesystem::path target = destination.toStdString();
    // Encoding runs on a pool thread so that the main thread keeps handling events, a call to
    // cancelExport() among them.
    QFuture<Result<void, M4AExportError>> conversion =
        QtConcurrent::run([source, target, cancel] { return M4AExport::convert(source, target, cancel.raised()); });
    // No check of `self` is needed after this wait: the rest uses locals and finish(), which makes
    // that check.
    const Result<void, M4AExportError> converted = co_await conversion;
    if (!converted) co_return finish(unexpected(conversionError(converted.error())));
    qCInfo(lcTextToSpeechService).noquote() << "Qwen3 audio exported to:" << QFileInfo(destination).fileName();
    co_return finish({});
}

QCoro::Task<Result<void, TTSExportError>> TextToSpeechService::exportToFile(QString text, std::optional<QString> language,
                                                                          UserSettings settings, QString destination)
{
    QPointer<TextToSpeechService> self(this);
    auto choosing = useQwen3(settings);
    // Without a complete model the export falls to the system voice, whereas a direct call of
    // exportQwen3ToFile() would try to load one and report code -5 on failure.
    const bool neural = co_await std::move(choosing);
    if (!self) co_return unexpected(TTSExportError::cancelled());
    if (neural) {
        auto exporting = exportQwen3ToFile(std::move(text), std::move(language), settings, std::move(destination));
        co_return co_await std::move(exporting);
    }
    auto exporting = m_systemEngine->exportToFile(std::move(text), std::move(language), settings, std::move(destination));
    co_return co_await std::move(exporting);
}

void TextToSpeechService::cancelExport()
{
    m_systemEngine->cancelRunningExport();
    if (m_isQwen3Exporting) {
        // The flag is raised but left in place, so that finish() still recognises its export and
        // clears it. The views are told at once, without waiting for the running step to end.
        if (m_exportCancel) m_exportCancel->cancel();  // the engine's generation too, when the export is in it
        setQwen3Exporting(false);
        setGenerating(false);
    }
}

QByteArray TextToSpeechService::makeWAVData(std::span<const float> samples, int sampleRate)
{
    const std::string bytes = WAVWriter::encode(samples, sampleRate);
    // The length is passed along because WAV data contains zero bytes, at which a plain C string
    // would end.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void TextToSpeechService::setGenerating(bool generating)
{
    if (m_isGenerating == generating) return;
    m_isGenerating = generating;
    emit isGeneratingChanged();
    // The status text depends on this flag as well as on the chunk counts, so it is announced here
    // too.
    emit generationStatusTextChanged();
}

void TextToSpeechService::setQwen3Playing(bool playing)
{
    if (m_isQwen3Playing == playing) return;
    m_isQwen3Playing = playing;
    emit isQwen3PlayingChanged();
    // The combined value may be unchanged, for instance while the system voice is speaking too;
    // listeners should read isPlaying() again.
    emit isPlayingChanged();
}

void TextToSpeechService::setQwen3Exporting(bool exporting)
{
    if (m_isQwen3Exporting == exporting) return;
    m_isQwen3Exporting = exporting;
    emit isQwen3ExportingChanged();
    emit isExportingChanged();
}

void TextToSpeechService::setCurrentEngineType(TTSEngineType type)
{
    if (m_currentEngineType == type) return;
    m_currentEngineType = type;
    emit currentEngineTypeChanged();
}
