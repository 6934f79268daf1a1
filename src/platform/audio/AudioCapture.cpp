#include "platform/audio/AudioCapture.h"

#include "platform/audio/SoundServerLink.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

#include <QCoroFuture>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>
#include <utility>

Q_LOGGING_CATEGORY(lcAudioCapture, "com.parlanscribe.AudioCapture")

namespace {

using Failure = SoundServerLink::Failure;
using Kind = AudioCaptureError::Kind;

AudioCaptureError captureError(Kind kind, QString detail)
{
    return AudioCaptureError{kind, std::move(detail)};
}

// A refusal of the server as the capture's error: the server gone, no such input, or any other
// (access denied among them).
AudioCaptureError captureError(const Failure& failure)
{
    if (failure.serverGone) return captureError(Kind::NoSoundServer, failure.reason);
    if (failure.error == PA_ERR_NOENTITY) return captureError(Kind::NoInputDevice, failure.reason);
    return captureError(Kind::StartFailed, failure.reason);
}

pa_sample_format_t sampleFormatOf(AudioConverter::SampleFormat format)
{
    switch (format) {
    case AudioConverter::SampleFormat::UInt8: return PA_SAMPLE_U8;
    case AudioConverter::SampleFormat::Int16: return PA_SAMPLE_S16NE;
    case AudioConverter::SampleFormat::Int32: return PA_SAMPLE_S32NE;
    case AudioConverter::SampleFormat::Float: return PA_SAMPLE_FLOAT32NE;
    }
    return PA_SAMPLE_INVALID;
}

// One look-up of an input on the link's thread: `found` or `failed` runs once, then it deletes
// itself. A connection that ends meanwhile cancels the request without an answer: that is the
// server gone.
struct SourceLookup {
    std::function<void(const AudioCapture::InputDevice&)> found;
    std::function<void(const Failure&)> failed;
    pa_context* context = nullptr;
    bool answered = false;

    static void start(pa_context* context, const QByteArray& deviceId, std::function<void(const AudioCapture::InputDevice&)> found,
                      std::function<void(const Failure&)> failed)
    {
        auto* lookup = new SourceLookup{std::move(found), std::move(failed), context};
        // The server's own name for its default input, as it is now.
        const QByteArray name = deviceId.isEmpty() ? QByteArrayLiteral("@DEFAULT_SOURCE@") : deviceId;
        pa_operation* operation = pa_context_get_source_info_by_name(context, name.constData(), &SourceLookup::onInfo, lookup);
        if (!operation) {
            lookup->failed(SoundServerLink::failureOf(context));
            delete lookup;
            return;
        }
        pa_operation_set_state_callback(operation, &SourceLookup::onState, lookup);
        pa_operation_unref(operation);
    }

    static void onInfo(pa_context* context, const pa_source_info* info, int eol, void* userdata)
    {
        auto* lookup = static_cast<SourceLookup*>(userdata);
        if (lookup->answered || (eol > 0 && !info)) return;
        lookup->answered = true;
        if (eol < 0 || !info) {
            lookup->failed(SoundServerLink::failureOf(context));
            return;
        }
        if (info->monitor_of_sink != PA_INVALID_INDEX) {
            // What a speaker plays is not the user's voice: with no microphone the server makes a
            // speaker's monitor its default input, and that is no microphone either.
            lookup->failed(Failure{PA_ERR_NOENTITY,
                                   QStringLiteral("%1 is a speaker's monitor, not a microphone").arg(QString::fromUtf8(info->description)),
                                   false});
            return;
        }
        AudioCapture::InputDevice device;
        device.id = QByteArray(info->name);
        device.description = QString::fromUtf8(info->description);
        device.format = AudioCapture::Format{static_cast<int>(info->sample_spec.rate), info->sample_spec.channels,
                                             AudioConverter::SampleFormat::Float};
        lookup->found(device);
    }

    static void onState(pa_operation* operation, void* userdata)
    {
        auto* lookup = static_cast<SourceLookup*>(userdata);
        const pa_operation_state_t state = pa_operation_get_state(operation);
        if (state == PA_OPERATION_RUNNING) return;
        if (!lookup->answered) {
            lookup->answered = true;
            Failure failure = SoundServerLink::failureOf(lookup->context);
            if (state == PA_OPERATION_CANCELLED) failure.serverGone = true;
            lookup->failed(failure);
        }
        delete lookup;
    }
};

// Whole buffers of captured bytes, converted, for the sink.
class BufferAssembler final {
public:
    using Deliver = std::function<void(std::vector<float> samples, float level)>;

    BufferAssembler(std::unique_ptr<AudioConverter> converter, int framesPerBuffer)
        : m_converter(std::move(converter)),
          m_bufferBytes(m_converter->bytesPerFrame() * static_cast<std::size_t>(std::max(1, framesPerBuffer)))
    {
    }

    std::size_t bufferBytes() const { return m_bufferBytes; }
    bool isPassThrough() const { return m_converter->isPassThrough(); }

    void append(std::span<const std::byte> bytes, const Deliver& deliver)
    {
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        std::size_t offset = 0;
        while (m_pending.size() - offset >= m_bufferBytes) {
            AudioConverter::Converted converted = m_converter->convert(std::span(m_pending).subspan(offset, m_bufferBytes));
            deliver(std::move(converted.samples), converted.level);
            offset += m_bufferBytes;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(offset));
    }

private:
    std::unique_ptr<AudioConverter> m_converter;
    const std::size_t m_bufferBytes;
    std::vector<std::byte> m_pending;
};

}  // namespace

// What the owner and the link's thread share; it lives as long as either needs it, so a request
// the server has not answered may outlive the AudioCapture. `stream`, `buffers` and `self` are
// the link's thread's only (`options` is set before it sees them); the rest is guarded by `mutex`
// (or atomic).
struct AudioCapture::Shared {
    std::mutex mutex;
    Sink sink;  // empty once stopped
    std::optional<Result<void, AudioCaptureError>> answer;  // how the opening went: the first word counts
    QPromise<void> answering;
    QFuture<void> answered = answering.future();
    std::optional<AudioCaptureError> loss;  // why an open stream ended
    bool ended = false;
    QPromise<void> ending;
    QFuture<void> endedFuture = ending.future();
    const std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
    // Stopped, or its opening given up: nothing is opened for it any more.
    std::atomic<bool> givenUp{false};

    Options options;
    QString description;  // the input opened, for the log
    pa_stream* stream = nullptr;
    std::unique_ptr<BufferAssembler> buffers;
    std::shared_ptr<Shared> self;  // while `stream` exists: what its callbacks reach

    Shared()
    {
        answering.start();
        ending.start();
    }

    // False when an answer was given already (the bound ran out, the capture was stopped).
    bool settle(Result<void, AudioCaptureError> result)
    {
        const std::lock_guard lock(mutex);
        if (answer) return false;
        answer = std::move(result);
        answering.finish();
        return true;
    }
    Result<void, AudioCaptureError> takeAnswer()
    {
        const std::lock_guard lock(mutex);
        return answer.value_or(Result<void, AudioCaptureError>());
    }
    void end(std::optional<AudioCaptureError> why)
    {
        const std::lock_guard lock(mutex);
        if (std::exchange(ended, true)) return;
        loss = std::move(why);
        ending.finish();
    }
    void deliver(std::vector<float> samples, float level)
    {
        const std::lock_guard lock(mutex);
        if (sink) sink(std::move(samples), level);
    }

    // --- on the link's thread ---

    void begin()
    {
        if (givenUp) return release();  // stopped before this thread got to it
        SoundServerLink::whenConnected([s = self](pa_context* context) { s->lookUp(context); },
                                       [s = self](const Failure& failure) { s->refused(captureError(failure)); });
    }

    void lookUp(pa_context* context)
    {
        if (abandoned()) return;
        SourceLookup::start(context, options.deviceId,
                            [s = self, context](const InputDevice& device) { s->open(context, device); },
                            [s = self](const Failure& failure) { s->refused(captureError(failure)); });
    }

    void open(pa_context* context, const InputDevice& device)
    {
        if (abandoned()) return;
        const Format format = options.format.value_or(device.format);
        const pa_sample_spec spec{sampleFormatOf(format.sampleFormat), static_cast<uint32_t>(std::max(0, format.sampleRate)),
                                  static_cast<uint8_t>(std::clamp(format.channels, 0, 255))};
        std::unique_ptr<AudioConverter> converter =
            pa_sample_spec_valid(&spec) ? AudioConverter::create(format.sampleRate, format.channels, format.sampleFormat) : nullptr;
        if (!converter)
            return refused(captureError(Kind::ConverterFailed, QStringLiteral("No converter from %1 Hz, %2 channels")
                                                                   .arg(format.sampleRate)
                                                                   .arg(format.channels)));
        // 0 asks for 20 ms buffers at whatever rate the input runs.
        const int frames = options.framesPerBuffer > 0 ? options.framesPerBuffer : std::max(1, format.sampleRate / 50);
        buffers = std::make_unique<BufferAssembler>(std::move(converter), frames);
        description = QStringLiteral("%1 at %2 Hz, %3 channels%4")
                          .arg(device.description)
                          .arg(format.sampleRate)
                          .arg(format.channels)
                          .arg(buffers->isPassThrough() ? QStringLiteral(" (no conversion)") : QString());
        stream = pa_stream_new(context, "Dictation", &spec, nullptr);
        if (!stream) return refused(captureError(SoundServerLink::failureOf(context)));
        pa_stream_set_state_callback(stream, &Shared::onState, this);
        pa_stream_set_read_callback(stream, &Shared::onRead, this);
        // Fragments of one buffer: the first words reach the recogniser without waiting for more.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(buffers->bufferBytes());
        if (pa_stream_connect_record(stream, device.id.constData(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
            return refused(captureError(SoundServerLink::failureOf(context)));
    }

    static void onState(pa_stream* stream, void* userdata)
    {
        auto* s = static_cast<Shared*>(userdata);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            if (!s->settle({})) {
                qCInfo(lcAudioCapture) << "The input opened after the capture was given up; closing it.";
                return s->release();
            }
            qCInfo(lcAudioCapture).noquote() << "Capturing from" << s->description;
            break;
        case PA_STREAM_FAILED: s->failed(captureError(SoundServerLink::failureOf(pa_stream_get_context(stream)))); break;
        case PA_STREAM_TERMINATED: s->release(); break;
        default: break;
        }
    }

    static void onRead(pa_stream* stream, size_t, void* userdata)
    {
        auto* s = static_cast<Shared*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (s->stream == stream && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // No data with a length is a hole in the input: nothing was captured there.
            if (data)
                s->buffers->append(std::span(static_cast<const std::byte*>(data), bytes),
                                   [s](std::vector<float> samples, float level) { s->deliver(std::move(samples), level); });
            pa_stream_drop(stream);
        }
    }

    // The server refused before anything opened.
    void refused(const AudioCaptureError& error)
    {
        if (settle(unexpected(error))) qCWarning(lcAudioCapture).noquote() << "Capture did not start:" << error.detail;
        release();
    }

    // The stream failed: before it opened, as a refusal; after, the recording so far stands.
    void failed(const AudioCaptureError& error)
    {
        if (settle(unexpected(error))) {
            qCWarning(lcAudioCapture).noquote() << "Capture did not start:" << error.detail;
        } else if (!givenUp) {
            qCWarning(lcAudioCapture).noquote() << "The capture ended: the sound server ended its stream:" << error.detail;
            end(error);
        }
        release();
    }

    // Stopped, or given up at the bound, while the server was asked: nothing is opened now.
    bool abandoned()
    {
        if (!givenUp) return false;
        qCInfo(lcAudioCapture) << "The sound server answered after the capture was given up; nothing is opened.";
        release();
        return true;
    }

    void release()
    {
        SoundServerLink::endStream(std::exchange(stream, nullptr));
        buffers.reset();
        end(std::nullopt);
        // Let go of from the link's queue, never inside a callback of its own stream.
        if (self) SoundServerLink::post([gone = std::move(self)] {});
    }
};

AudioCapture::AudioCapture() = default;

AudioCapture::~AudioCapture()
{
    stop();
}

Result<void, AudioCaptureError> AudioCapture::start(const Options& options, Sink sink)
{
    if (m_started) return unexpected(captureError(Kind::StartFailed, QStringLiteral("A capture is not started twice")));
    m_started = true;
    m_shared = std::make_shared<Shared>();
    m_shared->sink = std::move(sink);
    m_shared->options = options;
    m_shared->self = m_shared;  // until the link's thread lets go of it
    SoundServerLink::post([shared = m_shared] { shared->begin(); });
    return {};
}

QCoro::Task<Result<void, AudioCaptureError>> AudioCapture::opened() const
{
    // Nothing of this object is touched after the first suspension: it may be gone by then.
    const std::shared_ptr<Shared> shared = m_shared;
    if (!shared) co_return unexpected(captureError(Kind::StartFailed, QStringLiteral("The capture is not running")));
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, [shared] {
        const QString detail = QStringLiteral("The sound server did not open the input within %1 s").arg(kAnswerWait.count() / 1000.0);
        if (!shared->settle(unexpected(captureError(Kind::NotAnswering, detail)))) return;
        shared->givenUp = true;
        SoundServerLink::post([shared] {
            if (shared->stream) shared->release();  // created, and not open yet: it is closed as soon as it opens
        });
        qCWarning(lcAudioCapture).noquote() << detail + QStringLiteral("; nothing is opened when it answers.");
    });
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shared->startedAt);
    deadline.start(std::max(kAnswerWait - waited, std::chrono::milliseconds(0)));
    const QFuture<void> answered = shared->answered;
    co_await answered;
    co_return shared->takeAnswer();
}

QCoro::Task<std::optional<AudioCaptureError>> AudioCapture::lost() const
{
    const std::shared_ptr<Shared> shared = m_shared;
    if (!shared) co_return std::nullopt;
    const QFuture<void> ended = shared->endedFuture;
    co_await ended;
    const std::lock_guard lock(shared->mutex);
    co_return shared->loss;
}

void AudioCapture::stop()
{
    const std::shared_ptr<Shared> shared = std::exchange(m_shared, nullptr);
    if (!shared) return;
    {
        const std::lock_guard lock(shared->mutex);
        shared->sink = nullptr;
    }
    shared->givenUp = true;
    shared->settle(unexpected(captureError(Kind::StartFailed, QStringLiteral("Stopped before the input opened"))));
    shared->end(std::nullopt);
    // Lets go of the input at once, whatever the server does next.
    SoundServerLink::post([shared] {
        if (shared->stream) shared->release();
    });
}

QCoro::Task<std::optional<AudioCapture::InputDevice>> AudioCapture::findInput(QByteArray deviceId)
{
    auto promise = std::make_shared<QPromise<std::optional<InputDevice>>>();
    QFuture<std::optional<InputDevice>> found = promise->future();
    promise->start();
    auto answer = [promise, once = std::make_shared<std::atomic<bool>>(false)](std::optional<InputDevice> device) {
        if (once->exchange(true)) return;
        promise->addResult(std::move(device));
        promise->finish();
    };
    SoundServerLink::post([answer, deviceId] {
        SoundServerLink::whenConnected(
            [answer, deviceId](pa_context* context) {
                SourceLookup::start(context, deviceId, [answer](const InputDevice& device) { answer(device); },
                                    [answer](const Failure&) { answer(std::nullopt); });
            },
            [answer](const Failure&) { answer(std::nullopt); });
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [answer] { answer(std::nullopt); });
    deadline.start(kAnswerWait);
    co_return co_await found;
}

QCoro::Task<Result<void, AudioCaptureError>> AudioCapture::probe()
{
    AudioCapture capture;
    if (auto started = capture.start({}, [](std::vector<float>, float) {}); !started) co_return started;
    auto opening = capture.opened();
    Result<void, AudioCaptureError> opened = co_await std::move(opening);
    capture.stop();
    co_return opened;
}
