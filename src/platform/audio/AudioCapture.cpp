#include "platform/audio/AudioCapture.h"

#include "platform/audio/AudioConverter.h"
#include "platform/audio/SoundServerLink.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

Q_LOGGING_CATEGORY(lcAudioCapture, "com.parlanscribe.AudioCapture")

namespace {

std::optional<AudioConverter::SampleFormat> converterFormat(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8: return AudioConverter::SampleFormat::UInt8;
    case QAudioFormat::Int16: return AudioConverter::SampleFormat::Int16;
    case QAudioFormat::Int32: return AudioConverter::SampleFormat::Int32;
    case QAudioFormat::Float: return AudioConverter::SampleFormat::Float;
    default: return std::nullopt;
    }
}

AudioCaptureError captureError(AudioCaptureError::Kind kind, QString detail)
{
    return AudioCaptureError{kind, std::move(detail)};
}

QString describe(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError: return QStringLiteral("no error");
    case QAudio::OpenError: return QStringLiteral("the device cannot be opened");
    case QAudio::IOError: return QStringLiteral("reading from the device failed");
    case QAudio::UnderrunError: return QStringLiteral("underrun");
    case QAudio::FatalError: return QStringLiteral("the audio system failed");
    }
    return QStringLiteral("unknown error");
}

// Capture threads that have not ended yet. The sound server's client is Qt's, torn down after the
// application object: those still closing their input get a moment then; one stuck in the server
// is left to the process's end.
std::atomic<int> g_captureThreads{0};
constexpr std::chrono::milliseconds kEndWait{1000};

void waitForCaptureThreads()
{
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    while (g_captureThreads.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// QAudioSource pushes captured bytes in here; every whole buffer is converted and handed on.
class SinkDevice final : public QIODevice {
public:
    using Deliver = std::function<void(std::vector<float> samples, float level)>;

    SinkDevice(AudioConverter& converter, int framesPerBuffer, Deliver deliver)
        : m_converter(converter),
          m_bufferBytes(static_cast<qsizetype>(converter.bytesPerFrame()) * std::max(1, framesPerBuffer)),
          m_deliver(std::move(deliver))
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        m_pending.append(data, length);
        qsizetype offset = 0;
        while (m_pending.size() - offset >= m_bufferBytes) {
            auto bytes = std::as_bytes(std::span(m_pending.constData() + offset, static_cast<std::size_t>(m_bufferBytes)));
            AudioConverter::Converted converted = m_converter.convert(bytes);
            m_deliver(std::move(converted.samples), converted.level);
            offset += m_bufferBytes;
        }
        m_pending.remove(0, offset);
        return length;
    }

private:
    AudioConverter& m_converter;
    const qsizetype m_bufferBytes;
    const Deliver m_deliver;
    QByteArray m_pending;
};

}  // namespace

// What the owner and the capture thread share; it lives as long as either needs it, so a capture
// thread stuck in the sound server may outlive the AudioCapture. The audio objects (`converter`,
// `device`, `source`) are made, used and dropped on the capture thread only; the rest is guarded
// by `mutex`.
struct AudioCapture::Shared {
    std::mutex mutex;
    Sink sink;  // empty once stopped
    std::optional<Result<void, AudioCaptureError>> answer;  // how the opening went: the first word counts
    QPromise<void> answering;
    QFuture<void> answered = answering.future();
    std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
    std::atomic<bool> released{false};

    QObject* context = nullptr;  // lives on the capture thread
    std::unique_ptr<AudioConverter> converter;
    std::unique_ptr<SinkDevice> device;
    std::unique_ptr<QAudioSource> source;

    Shared() { answering.start(); }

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
    void deliver(std::vector<float> samples, float level)
    {
        const std::lock_guard lock(mutex);
        if (sink) sink(std::move(samples), level);
    }
    // On the capture thread.
    void release()
    {
        if (source) source->stop();
        source.reset();
        device.reset();
        converter.reset();
        released = true;
    }
};

AudioCapture::AudioCapture() = default;

AudioCapture::~AudioCapture()
{
    stop();
}

QAudioDevice AudioCapture::findInput(const QByteArray& deviceId)
{
    SoundServerLink::waitForFirstConnection();
    if (deviceId.isEmpty()) return QMediaDevices::defaultAudioInput();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& device : inputs)
        if (device.id() == deviceId) return device;
    return {};
}

namespace {

// The device to open, in which format, and the conversion of what it gives.
struct Input {
    QAudioDevice device;
    QAudioFormat format;
    std::unique_ptr<AudioConverter> converter;
    int framesPerBuffer = 0;
};

Result<Input, AudioCaptureError> chooseInput(const AudioCapture::Options& options)
{
    using Kind = AudioCaptureError::Kind;
    Input input;
    input.device = AudioCapture::findInput(options.deviceId);
    if (input.device.isNull()) return unexpected(captureError(Kind::NoInputDevice, QStringLiteral("No input device")));
    QAudioFormat& format = input.format;
    format = options.format.value_or(input.device.preferredFormat());
    if (format.sampleRate() <= 0 || format.channelCount() <= 0)
        return unexpected(captureError(Kind::NoInputDevice, QStringLiteral("The input device reports no usable format")));
    if (!options.format) {
        QAudioFormat floatFormat = format;
        floatFormat.setSampleFormat(QAudioFormat::Float);
        if (input.device.isFormatSupported(floatFormat)) format = floatFormat;
    }
    const auto sampleFormat = converterFormat(format.sampleFormat());
    input.converter = sampleFormat ? AudioConverter::create(format.sampleRate(), format.channelCount(), *sampleFormat) : nullptr;
    if (!input.converter)
        return unexpected(captureError(Kind::ConverterFailed,
            QStringLiteral("No converter from %1 Hz, %2 channels").arg(format.sampleRate()).arg(format.channelCount())));
    // 0 asks for 20 ms buffers at whatever rate the device runs.
    input.framesPerBuffer = options.framesPerBuffer > 0 ? options.framesPerBuffer : std::max(1, format.sampleRate() / 50);
    return input;
}

}  // namespace

Result<void, AudioCaptureError> AudioCapture::start(const Options& options, Sink sink)
{
    using Kind = AudioCaptureError::Kind;
    if (m_started) return unexpected(captureError(Kind::StartFailed, QStringLiteral("A capture is not started twice")));

    m_started = true;
    m_shared = std::make_shared<Shared>();
    const std::shared_ptr<Shared> shared = m_shared;
    shared->sink = std::move(sink);
    // Deleted from this thread's event loop once it has ended; one stuck in the sound server is
    // left to it.
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("AudioCapture"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    static std::once_flag waitAtTheEnd;
    std::call_once(waitAtTheEnd, [] { qAddPostRoutine(waitForCaptureThreads); });
    g_captureThreads.fetch_add(1);
    QObject::connect(thread, &QThread::finished, [] { g_captureThreads.fetch_sub(1); });
    shared->context = new QObject;
    shared->context->moveToThread(thread);
    thread->start();

    QMetaObject::invokeMethod(shared->context, [shared, options] {
        Shared* const s = shared.get();
        if (s->answered.isFinished()) return;  // stopped before this thread got to it
        // The device lookup may wait for the sound server: here, never on the caller's thread.
        Result<Input, AudioCaptureError> input = chooseInput(options);
        if (!input) {
            if (s->settle(unexpected(input.error())))
                qCWarning(lcAudioCapture) << "Capture did not start:" << input.error().detail;
            return;
        }
        if (s->answered.isFinished()) return;  // given up while the lookup waited
        s->converter = std::move(input->converter);
        s->device = std::make_unique<SinkDevice>(*s->converter, input->framesPerBuffer, [s](std::vector<float> samples, float level) {
            s->deliver(std::move(samples), level);
        });
        s->source = std::make_unique<QAudioSource>(input->device, input->format);
        // The source reads on this thread's timers: nothing reaches the sink before this returns.
        s->source->start(s->device.get());
        Result<void, AudioCaptureError> result;
        if (const QAudio::Error error = s->source->error(); error != QAudio::NoError) {
            // Without a connection to the sound server Qt refuses every source at once.
            result = unexpected(captureError(error == QAudio::FatalError ? Kind::NoSoundServer : Kind::StartFailed, describe(error)));
            s->release();
            qCWarning(lcAudioCapture) << "Capture did not start:" << result.error().detail;
        }
        if (!s->settle(result)) {
            // Given up meanwhile (stopped, or too late): nobody records any more.
            if (result) qCInfo(lcAudioCapture) << "The input opened after the capture was given up; closing it.";
            s->release();
            return;
        }
        if (result)
            qCInfo(lcAudioCapture).nospace() << "Capturing from " << input->device.description() << " at "
                                             << input->format.sampleRate() << " Hz, " << input->format.channelCount()
                                             << " channels" << (s->converter->isPassThrough() ? " (no conversion)" : "");
    }, Qt::QueuedConnection);
    return {};
}

QCoro::Task<Result<void, AudioCaptureError>> AudioCapture::opened() const
{
    using Kind = AudioCaptureError::Kind;
    // Nothing of this object is touched after the first suspension: it may be gone by then.
    const std::shared_ptr<Shared> shared = m_shared;
    if (!shared) co_return unexpected(captureError(Kind::StartFailed, QStringLiteral("The capture is not running")));
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, [shared] {
        const QString detail = QStringLiteral("The sound server did not open the input within %1 s").arg(kAnswerWait.count() / 1000.0);
        if (shared->settle(unexpected(captureError(Kind::NotAnswering, detail))))
            qCWarning(lcAudioCapture).noquote() << detail + QStringLiteral("; it is closed whenever the server answers.");
    });
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shared->startedAt);
    deadline.start(std::max(kAnswerWait - waited, std::chrono::milliseconds(0)));
    const QFuture<void> answered = shared->answered;
    co_await answered;
    co_return shared->takeAnswer();
}

void AudioCapture::stop()
{
    const std::shared_ptr<Shared> shared = std::exchange(m_shared, nullptr);
    if (!shared) return;
    Sink sink;
    {
        const std::lock_guard lock(shared->mutex);
        sink = std::exchange(shared->sink, nullptr);
    }
    shared->settle(unexpected(captureError(AudioCaptureError::Kind::StartFailed, QStringLiteral("Stopped before the input opened"))));
    // Queued behind the opening, if that is still in the sound server.
    QMetaObject::invokeMethod(shared->context, [shared] {
        shared->release();
        shared->context->deleteLater();
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    QTimer::singleShot(kAnswerWait, [weak = std::weak_ptr<Shared>(shared)] {
        if (const std::shared_ptr<Shared> left = weak.lock(); left && !left->released)
            qCWarning(lcAudioCapture) << "The sound server has not closed the input" << kAnswerWait.count() / 1000.0
                                      << "s after the stop; it is closed whenever the server answers.";
    });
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
