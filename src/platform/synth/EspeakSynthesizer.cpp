#include "platform/synth/EspeakSynthesizer.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcEspeakSynthesizer, "com.parlanscribe.EspeakSynthesizer")

namespace {
constexpr int kBufferMs = 50;  // libespeak-ng hands over samples in pieces of this length
constexpr const char* kFallbackVoice = "en";
}  // namespace

// A thin serial queue: libespeak-ng's global state is only ever touched from its one thread.
class RenderQueue {
public:
    RenderQueue()
    {
        m_pool.setMaxThreadCount(1);
        m_pool.setExpiryTimeout(-1);
    }
    ~RenderQueue() { m_pool.waitForDone(); }
    void post(std::function<void()> job) { m_pool.start(std::move(job)); }
    void runSync(const std::function<void()>& job)
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        m_pool.start([&] {
            job();
            std::lock_guard lock(mutex);
            finished = true;
            done.notify_one();
        });
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
    }

private:
    QThreadPool m_pool;
};

namespace {

// The utterance being rendered. The synthesis callback runs on the render thread, inside
// espeak_Synth, so a thread-local pointer is enough to reach it.
struct Render {
    AudioOutput& output;
    const SpeechSynthesizer::Callbacks& callbacks;
    const std::atomic<quint64>& currentEpoch;
    SpeechSynthesizer::UtteranceId id;
    quint64 stopEpoch;
    std::vector<int> utf16At;  // UTF-16 index of each code point of the text, plus the end
    qint64 rendered = 0;       // samples of this utterance already handed on

    // Streams one piece of samples, with a marker wherever a word starts. False once stopped.
    bool deliver(const short* wav, int count, const espeak_EVENT* events)
    {
        if (stopEpoch != currentEpoch.load()) return false;
        int offset = 0;
        for (const espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
            if (event->type != espeakEVENT_WORD || event->text_position < 1) continue;
            // Split the piece where the word starts, so its marker sits exactly there.
            const int at = std::clamp(static_cast<int>(event->sample - rendered), offset, std::max(0, count));
            if (at > offset) output.write(std::span<const qint16>(wav + offset, static_cast<std::size_t>(at - offset)));
            offset = at;
            // libespeak-ng counts code points from 1; the callers count UTF-16 units from 0.
            const int points = static_cast<int>(utf16At.size()) - 1;
            const int first = std::min(event->text_position - 1, points);
            const int last = std::min(first + std::max(1, event->length), points);
            const int location = utf16At[static_cast<std::size_t>(first)];
            const int length = utf16At[static_cast<std::size_t>(last)] - location;
            if (callbacks.willSpeakRange)
                output.mark([&callbacks = callbacks, id = id, location, length] { callbacks.willSpeakRange(id, location, length); });
        }
        if (wav && count > offset) output.write(std::span<const qint16>(wav + offset, static_cast<std::size_t>(count - offset)));
        if (count > 0) rendered += count;
        return true;
    }
};

thread_local Render* t_render = nullptr;

// libespeak-ng is one state per process: it is initialised once, its voices read once, and only
// one render runs at a time, whichever synthesiser asks.
struct EspeakLibrary {
    int sampleRate = 0;
    QList<SpeechVoice> voices;
    std::vector<std::tuple<QString, int, qsizetype>> languages;  // code, priority, index in voices
    std::mutex renderMutex;

    static EspeakLibrary& instance()
    {
        // Never destroyed: the output's set-up may still run on its own thread when the process ends.
        static EspeakLibrary* const library = new EspeakLibrary;
        return *library;
    }
    // The output's set-up, before the first render. libespeak-ng opens the sound server there to
    // see whether it could play there itself (it never does: it renders into our callback), which
    // waits up to 30 s on a server that does not answer: so it runs once something is to be said,
    // on a thread of its own that nothing ever joins, and a render waits for it only while
    // `wanted` holds (false: given up, nothing of libespeak-ng was touched).
    bool waitForOutput(const std::function<bool()>& wanted);

private:
    EspeakLibrary();
    std::mutex m_outputMutex;
    std::condition_variable m_outputReady;
    bool m_outputStarted = false;
    bool m_outputPrepared = false;
};

int synthCallback(short* wav, int count, espeak_EVENT* events)
{
    return t_render && !t_render->deliver(wav, count, events) ? 1 : 0;
}

EspeakLibrary::EspeakLibrary()
{
    // espeak_Initialize() without its output: the data and the voices only.
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    const int rate = status == ENS_OK ? espeak_ng_GetSampleRate() : 0;
    if (rate <= 0) {
        qCCritical(lcEspeakSynthesizer) << "libespeak-ng could not be initialised.";
        return;
    }
    sampleRate = rate;
    espeak_SetSynthCallback(synthCallback);
    for (const espeak_VOICE** voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
        const espeak_VOICE* v = *voice;
        if (!v->identifier || !v->name || !v->languages || !v->languages[0]) continue;
        SpeechVoice entry;
        entry.identifier = QString::fromUtf8(v->identifier);
        entry.name = QString::fromUtf8(v->name);
        entry.language = QString::fromUtf8(v->languages + 1).toLower();
        voices.append(entry);
        // Every language the voice declares, with its priority (lower is preferred).
        for (const char* language = v->languages; *language; language += std::strlen(language + 1) + 2)
            languages.emplace_back(QString::fromUtf8(language + 1).toLower(), static_cast<int>(language[0]), voices.size() - 1);
    }
    qCInfo(lcEspeakSynthesizer).nospace() << "libespeak-ng ready at " << rate << " Hz, " << voices.size() << " voices.";
}

bool EspeakLibrary::waitForOutput(const std::function<bool()>& wanted)
{
    std::unique_lock lock(m_outputMutex);
    if (!std::exchange(m_outputStarted, true)) {
        // No render runs before it has ended: libespeak-ng is still used by one thread at a time.
        std::thread([this] {
            if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMs, nullptr) != ENS_OK)
                qCCritical(lcEspeakSynthesizer) << "libespeak-ng's output could not be set up.";
            {
                const std::lock_guard done(m_outputMutex);
                m_outputPrepared = true;
            }
            m_outputReady.notify_all();
        }).detach();
    }
    // A stop does not wake this: a short pause each time is enough to see it.
    while (!m_outputPrepared) {
        if (!wanted()) return false;
        m_outputReady.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

EspeakSynthesizer::EspeakSynthesizer(std::unique_ptr<AudioOutput> output, Callbacks callbacks)
    : m_output(std::move(output)), m_callbacks(std::move(callbacks)), m_queue(std::make_unique<RenderQueue>())
{
    m_queue->runSync([this] {
        const EspeakLibrary& library = EspeakLibrary::instance();
        m_sampleRate = library.sampleRate;
        m_voices = library.voices;
        m_languages.clear();
        for (const auto& [code, priority, voice] : library.languages) m_languages.push_back({code, priority, voice});
    });
}

EspeakSynthesizer::~EspeakSynthesizer()
{
    ++m_stopEpoch;
    m_output->stop();
    m_queue.reset();  // waits for the render under way, which aborts at its next piece
    m_output.reset();
}

SpeechSynthesizer::UtteranceId EspeakSynthesizer::speak(SpeechUtterance utterance)
{
    const UtteranceId id = m_nextId++;
    const quint64 epoch = m_stopEpoch.load();
    ++m_queued;
    m_queue->post([this, id, utterance = std::move(utterance), epoch] {
        --m_queued;
        render(id, utterance, epoch);
    });
    return id;
}

void EspeakSynthesizer::render(UtteranceId id, const SpeechUtterance& utterance, quint64 stopEpoch)
{
    if (stopEpoch != m_stopEpoch.load() || m_sampleRate <= 0) {
        if (m_callbacks.didCancel) m_callbacks.didCancel(id);
        return;
    }
    {
        std::lock_guard lock(m_liveMutex);
        m_live.insert(id);
    }
    if (!m_streamOpen) {
        m_output->begin(m_sampleRate, [this](const QString& reason) { outputFailed(reason); });
        m_streamOpen = true;
    }

    EspeakLibrary& library = EspeakLibrary::instance();
    // Stopped while the output was set up: the stop reports the cancel.
    if (!library.waitForOutput([&] { return stopEpoch == m_stopEpoch.load(); })) return;
    std::lock_guard rendering(library.renderMutex);
    const QByteArray voice = utterance.voiceIdentifier.toUtf8();
    if (voice.isEmpty() || espeak_SetVoiceByName(voice.constData()) != EE_OK) espeak_SetVoiceByName(kFallbackVoice);
    espeak_SetParameter(espeakRATE, std::clamp(utterance.wordsPerMinute, 80, 450), 0);
    espeak_SetParameter(espeakPITCH, std::clamp(static_cast<int>(50.0f * utterance.pitchMultiplier), 0, 100), 0);
    espeak_SetParameter(espeakVOLUME, std::clamp(static_cast<int>(100.0f * utterance.volume), 0, 200), 0);

    Render render{*m_output, m_callbacks, m_stopEpoch, id, stopEpoch, {}, 0};
    const QString& text = utterance.text;
    render.utf16At.reserve(static_cast<std::size_t>(text.size()) + 1);
    for (int i = 0; i < text.size(); ++i) {
        render.utf16At.push_back(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    }
    render.utf16At.push_back(static_cast<int>(text.size()));

    const QByteArray utf8 = text.toUtf8();
    unsigned int flags = espeakCHARS_UTF8;
    if (utterance.isSSML) flags |= espeakSSML;
    t_render = &render;
    const espeak_ERROR error = espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
    t_render = nullptr;
    if (stopEpoch != m_stopEpoch.load()) return;  // stopped: the stop reports the cancel
    if (error != EE_OK) qCWarning(lcEspeakSynthesizer) << "libespeak-ng could not render an utterance:" << error;

    m_output->mark([this, id] { finished(id); });
    const auto silence = static_cast<std::size_t>(std::max(0.0, utterance.postUtteranceDelay) * m_sampleRate);
    if (silence > 0) {
        const std::vector<qint16> zeros(silence, 0);
        m_output->write(zeros);
    }
}

void EspeakSynthesizer::finished(UtteranceId id)
{
    {
        std::lock_guard lock(m_liveMutex);
        if (m_live.erase(id) == 0) return;
    }
    if (m_callbacks.didFinish) m_callbacks.didFinish(id);
}

void EspeakSynthesizer::stopSpeaking()
{
    ++m_stopEpoch;
    m_output->stop();
    m_queue->post([this] { cancelLive(); });
}

void EspeakSynthesizer::outputFailed(const QString& reason)
{
    // On the output's thread: the render under way aborts at its next piece, and the queue, behind
    // it, cancels what was live before anything newer renders.
    ++m_stopEpoch;
    m_queue->post([this, reason] {
        cancelLive();
        if (m_callbacks.didFail) m_callbacks.didFail(reason);
    });
}

void EspeakSynthesizer::cancelLive()
{
    m_streamOpen = false;
    std::set<UtteranceId> cancelled;
    {
        std::lock_guard lock(m_liveMutex);
        cancelled.swap(m_live);
    }
    if (m_callbacks.didCancel)
        for (UtteranceId id : cancelled) m_callbacks.didCancel(id);
}

void EspeakSynthesizer::pauseSpeaking()
{
    m_output->pause();
    if (m_callbacks.didPause) m_callbacks.didPause();
}

void EspeakSynthesizer::continueSpeaking()
{
    m_output->resume();
    if (m_callbacks.didContinue) m_callbacks.didContinue();
}

bool EspeakSynthesizer::isSpeaking() const
{
    if (m_queued.load() > 0) return true;
    std::lock_guard lock(m_liveMutex);
    return !m_live.empty();
}

QList<SpeechVoice> EspeakSynthesizer::voices() const
{
    return m_voices;
}

std::optional<SpeechVoice> EspeakSynthesizer::defaultVoice(const QString& languageCode) const
{
    const QString wanted = languageCode.toLower();
    const QString base = wanted.section(QLatin1Char('-'), 0, 0);
    // The exact code first, then the bare language; the voice's own priority breaks ties.
    for (const QString& code : {wanted, base}) {
        const VoiceLanguage* best = nullptr;
        for (const VoiceLanguage& language : m_languages)
            if (language.code == code && (!best || language.priority < best->priority)) best = &language;
        if (best) return m_voices.at(best->voice);
    }
    return std::nullopt;
}
