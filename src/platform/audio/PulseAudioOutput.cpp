#include "platform/audio/PulseAudioOutput.h"

#include "platform/audio/SoundServerLink.h"

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcPulseAudioOutput, "com.parlanscribe.PulseAudioOutput")

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kTick{10};
// What the server holds ahead of playback: small, so a stop is heard at once and markers stay
// close to the sound, large enough for a 10 ms tick on a busy machine.
constexpr int kBufferMs = 120;
// After the last sample went to the server, playback has surely ended once this much more than
// its buffer has passed, even if its clock never says so (an output whose clock stands still).
constexpr std::chrono::milliseconds kDrainGrace{250};
constexpr std::chrono::milliseconds kAnswerWait{PulseAudioOutput::kAnswerWaitMs};
}  // namespace

// What the owner and the link's thread share; it lives as long as either needs it. `queue` is
// guarded by `mutex`; the stream's state below it is the link's thread's only.
struct PulseAudioOutput::Shared : std::enable_shared_from_this<PulseAudioOutput::Shared> {
    struct PendingMarker {
        qint64 position;  // samples of the stream before the marker
        Marker marker;
    };
    // What producers share with the link's thread.
    struct Queue {
        quint64 stream = 0;  // raised by begin(), stop() and the end
        int sampleRate = 0;
        bool running = false;
        bool paused = false;
        std::vector<qint16> pending;  // written, not yet handed to the server
        qint64 written = 0;           // samples written into the current stream
        std::deque<PendingMarker> markers;
        Failed failed;
    };

    // Held while a marker or the failure handler runs, and by whoever ends a stream: once the end
    // has returned, nothing of that stream runs any more. Recursive: a marker may end the stream.
    std::recursive_mutex callbacks;
    std::mutex mutex;
    Queue queue;
    std::atomic<bool> wakePosted{false};
    std::atomic<qint64> delivered{0};

    // --- the link's thread's ---
    quint64 current = 0;  // the stream of `queue` this state is for
    pa_stream* stream = nullptr;
    bool ready = false;
    bool corked = false;
    bool triggered = false;
    int rate = 0;
    qint64 sent = 0;  // samples handed to the server
    Clock::time_point openedAt;
    std::optional<Clock::time_point> lastWrite;
    // Since when samples have waited and the server has taken none of them.
    std::optional<Clock::time_point> owedSince;
    std::unique_ptr<SoundServerLink::Timer> tick;  // made with the first stream
    std::shared_ptr<Shared> self;  // while a stream of it runs: what its callbacks and timer reach

    // Has the link's thread look at the queue soon; any thread.
    void wake(const std::shared_ptr<Shared>& shared)
    {
        if (wakePosted.exchange(true)) return;
        SoundServerLink::post([shared] {
            shared->wakePosted = false;
            shared->sync();
        });
    }

    // On the link's thread: follows the queue (a new or ended stream, pause, samples, markers).
    void sync()
    {
        const std::lock_guard ending(callbacks);
        std::vector<Marker> due;
        {
            std::unique_lock lock(mutex);
            if (queue.stream != current) {
                current = queue.stream;
                closeStream();
                if (queue.running) {
                    lock.unlock();
                    openStream(queue.sampleRate);
                    lock.lock();
                    if (queue.stream != current) return;
                }
            }
            if (!queue.running) {
                if (tick) tick->stop();
                letGo();
                return;
            }
            const Clock::time_point now = Clock::now();
            if (!ready && now - openedAt > kAnswerWait) {
                lock.unlock();
                return fail(current, QStringLiteral("The sound server did not open the output within %1 s").arg(kAnswerWaitMs / 1000.0));
            }
            if (ready) {
                if (queue.paused != corked) {
                    corked = queue.paused;
                    if (pa_operation* operation = pa_stream_cork(stream, corked ? 1 : 0, nullptr, nullptr)) pa_operation_unref(operation);
                    // What the server held when it stopped still has to play.
                    if (!corked && lastWrite) lastWrite = now;
                    owedSince.reset();  // a corked stream asks for nothing
                }
                if (!corked) hand(queue, now);
                if (owedSince && now - *owedSince > kAnswerWait) {
                    lock.unlock();
                    return fail(current, QStringLiteral("The sound server took nothing of the output for %1 s").arg(kAnswerWaitMs / 1000.0));
                }
                const qint64 played = playedSamples(queue);
                while (!queue.markers.empty() && queue.markers.front().position <= played) {
                    due.push_back(std::move(queue.markers.front().marker));
                    queue.markers.pop_front();
                }
            }
            delivered = sent;
            if (ready && queue.pending.empty() && queue.markers.empty()) tick->stop();
            else tick->start(kTick);
        }
        // Outside the queue's lock, inside the callbacks': a stop meanwhile waits for them.
        for (Marker& marker : due) marker();
    }

    // Hands the server what it takes now, and notes since when it has taken nothing of what
    // waits; called with `mutex` held.
    void hand(Queue& held, Clock::time_point now)
    {
        const std::size_t room = pa_stream_writable_size(stream);
        const std::size_t count = room == static_cast<std::size_t>(-1) ? 0 : std::min(room / sizeof(qint16), held.pending.size());
        if (count > 0 && pa_stream_write(stream, held.pending.data(), count * sizeof(qint16), nullptr, 0, PA_SEEK_RELATIVE) == 0) {
            held.pending.erase(held.pending.begin(), held.pending.begin() + static_cast<std::ptrdiff_t>(count));
            sent += static_cast<qint64>(count);
            lastWrite = now;
            triggered = false;
            owedSince.reset();
        }
        if (held.pending.empty()) owedSince.reset();
        else if (!owedSince) owedSince = now;
        // The server starts playing once its buffer is full: the tail of what is said starts now.
        if (held.pending.empty() && !held.markers.empty() && !std::exchange(triggered, true))
            if (pa_operation* operation = pa_stream_trigger(stream, nullptr, nullptr)) pa_operation_unref(operation);
    }

    // Samples of the stream heard so far, by the server's clock; called with `mutex` held.
    qint64 playedSamples(const Queue& pending) const
    {
        pa_usec_t heard = 0;
        qint64 played = 0;
        if (pa_stream_get_time(stream, &heard) == 0) played = std::min<qint64>(sent, static_cast<qint64>(heard * rate / 1000000));
        if (pending.pending.empty() && !corked && lastWrite
            && Clock::now() - *lastWrite > std::chrono::milliseconds(kBufferMs) + kDrainGrace)
            played = sent;
        return played;
    }

    void openStream(int sampleRate)
    {
        rate = sampleRate;
        openedAt = Clock::now();
        ready = false;
        corked = false;
        triggered = false;
        sent = 0;
        lastWrite.reset();
        owedSince.reset();
        self = shared_from_this();
        if (!tick) tick = std::make_unique<SoundServerLink::Timer>([this] { sync(); });
        tick->start(kTick);  // also the bound of the opening
        const quint64 id = current;
        SoundServerLink::whenConnected([s = self, id](pa_context* context) { s->connectStream(context, id); },
                                       [s = self, id](const SoundServerLink::Failure& failure) { s->fail(id, failure.reason); });
    }

    void connectStream(pa_context* context, quint64 id)
    {
        {
            const std::lock_guard lock(mutex);
            if (id != current || queue.stream != id || !queue.running) return;
        }
        const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate), 1};
        stream = pa_stream_new(context, "Speech", &spec, nullptr);
        if (!stream) return fail(id, SoundServerLink::failureOf(context).reason);
        pa_stream_set_state_callback(stream, &Shared::onState, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kBufferMs * 1000, &spec));
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
            return fail(id, SoundServerLink::failureOf(context).reason);
    }

    static void onState(pa_stream* stream, void* userdata)
    {
        auto* s = static_cast<Shared*>(userdata);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            s->ready = true;
            s->sync();
            break;
        case PA_STREAM_FAILED: s->fail(s->current, SoundServerLink::failureOf(pa_stream_get_context(stream)).reason); break;
        default: break;
        }
    }

    // The stream `id` failed: it ends, and its handler is told, unless it has ended already.
    void fail(quint64 id, const QString& reason)
    {
        const std::lock_guard ending(callbacks);
        Failed failed;
        {
            const std::lock_guard lock(mutex);
            if (id != current || queue.stream != id || !queue.running) return;
            queue.running = false;
            queue.pending.clear();
            queue.markers.clear();
            failed = std::move(queue.failed);
        }
        closeStream();
        if (tick) tick->stop();
        qCWarning(lcPulseAudioOutput).noquote() << "The sound output failed:" << reason;
        if (failed) failed(reason);
        letGo();
    }

    // Nothing of a stream is left here: this may go with its owner. Let go of from the link's
    // queue, never inside a callback of its own stream or timer.
    void letGo()
    {
        if (self) SoundServerLink::post([gone = std::move(self)] {});
    }

    void closeStream()
    {
        SoundServerLink::endStream(std::exchange(stream, nullptr));
        ready = false;
        sent = 0;
        delivered = 0;
    }

};

PulseAudioOutput::PulseAudioOutput() : m_shared(std::make_shared<Shared>()) {}

PulseAudioOutput::~PulseAudioOutput()
{
    {
        const std::lock_guard ending(m_shared->callbacks);
        const std::lock_guard lock(m_shared->mutex);
        ++m_shared->queue.stream;
        m_shared->queue.running = false;
        m_shared->queue.pending.clear();
        m_shared->queue.markers.clear();
        m_shared->queue.failed = nullptr;
    }
    // The link's thread closes the stream and lets go of the rest; nothing here waits for it.
    m_shared->wake(m_shared);
}

void PulseAudioOutput::begin(int sampleRate, Failed failed)
{
    {
        const std::lock_guard ending(m_shared->callbacks);
        const std::lock_guard lock(m_shared->mutex);
        Shared::Queue& queue = m_shared->queue;
        ++queue.stream;
        queue.sampleRate = sampleRate;
        queue.running = sampleRate > 0;
        queue.paused = false;
        queue.pending.clear();
        queue.written = 0;
        queue.markers.clear();
        queue.failed = std::move(failed);
    }
    m_shared->wake(m_shared);
}

void PulseAudioOutput::write(std::span<const qint16> samples)
{
    if (samples.empty()) return;
    {
        const std::lock_guard lock(m_shared->mutex);
        Shared::Queue& queue = m_shared->queue;
        if (!queue.running) return;
        queue.pending.insert(queue.pending.end(), samples.begin(), samples.end());
        queue.written += static_cast<qint64>(samples.size());
    }
    m_shared->wake(m_shared);
}

void PulseAudioOutput::mark(Marker marker)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        Shared::Queue& queue = m_shared->queue;
        if (!queue.running) return;
        queue.markers.push_back({queue.written, std::move(marker)});
    }
    m_shared->wake(m_shared);
}

void PulseAudioOutput::pause()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->queue.paused = true;
    }
    m_shared->wake(m_shared);
}

void PulseAudioOutput::resume()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->queue.paused = false;
    }
    m_shared->wake(m_shared);
}

void PulseAudioOutput::stop()
{
    {
        const std::lock_guard ending(m_shared->callbacks);
        const std::lock_guard lock(m_shared->mutex);
        Shared::Queue& queue = m_shared->queue;
        ++queue.stream;
        queue.running = false;
        queue.paused = false;
        queue.pending.clear();
        queue.markers.clear();
        queue.failed = nullptr;
    }
    m_shared->wake(m_shared);
}

qint64 PulseAudioOutput::deliveredSamples() const
{
    return m_shared->delivered.load();
}
