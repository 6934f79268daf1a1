#include "platform/audio/AudioCapture.h"

#include "platform/audio/AudioConverter.h"

#include <QAudioSource>
#include <QBuffer>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <algorithm>
#include <span>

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

// QAudioSource pushes captured bytes in here; every whole buffer is converted and handed on.
class SinkDevice final : public QIODevice {
public:
    SinkDevice(AudioConverter& converter, int framesPerBuffer, const AudioCapture::Sink& sink)
        : m_converter(converter),
          m_bufferBytes(static_cast<qsizetype>(converter.bytesPerFrame()) * std::max(1, framesPerBuffer)), m_sink(sink)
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
            m_sink(std::move(converted.samples), converted.level);
            offset += m_bufferBytes;
        }
        m_pending.remove(0, offset);
        return length;
    }

private:
    AudioConverter& m_converter;
    const qsizetype m_bufferBytes;
    const AudioCapture::Sink& m_sink;
    QByteArray m_pending;
};

}  // namespace

// The capture thread's objects. Made, used and destroyed on that thread only.
class AudioCapture::Worker {
public:
    Sink sink;
    std::unique_ptr<AudioConverter> converter;
    std::unique_ptr<SinkDevice> device;
    std::unique_ptr<QAudioSource> source;

    void release()
    {
        if (source) source->stop();
        source.reset();
        device.reset();
        converter.reset();
    }
};

AudioCapture::AudioCapture() = default;

AudioCapture::~AudioCapture()
{
    stop();
}

QAudioDevice AudioCapture::findInput(const QByteArray& deviceId)
{
    if (deviceId.isEmpty()) return QMediaDevices::defaultAudioInput();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& device : inputs)
        if (device.id() == deviceId) return device;
    return {};
}

Result<void, AudioCaptureError> AudioCapture::start(const Options& options, Sink sink)
{
    using Kind = AudioCaptureError::Kind;
    if (m_started) return unexpected(captureError(Kind::StartFailed, QStringLiteral("A capture is not started twice")));

    const QAudioDevice device = findInput(options.deviceId);
    if (device.isNull()) return unexpected(captureError(Kind::NoInputDevice, QStringLiteral("No input device")));
    QAudioFormat format = options.format.value_or(device.preferredFormat());
    if (format.sampleRate() <= 0 || format.channelCount() <= 0)
        return unexpected(captureError(Kind::NoInputDevice, QStringLiteral("The input device reports no usable format")));
    if (!options.format) {
        QAudioFormat floatFormat = format;
        floatFormat.setSampleFormat(QAudioFormat::Float);
        if (device.isFormatSupported(floatFormat)) format = floatFormat;
    }
    const auto sampleFormat = converterFormat(format.sampleFormat());
    std::unique_ptr<AudioConverter> converter =
        sampleFormat ? AudioConverter::create(format.sampleRate(), format.channelCount(), *sampleFormat) : nullptr;
    if (!converter)
        return unexpected(captureError(Kind::ConverterFailed,
            QStringLiteral("No converter from %1 Hz, %2 channels").arg(format.sampleRate()).arg(format.channelCount())));

    m_started = true;
    m_worker = std::make_unique<Worker>();
    m_worker->sink = std::move(sink);
    m_worker->converter = std::move(converter);
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("AudioCapture"));
    m_thread.start();

    Result<void, AudioCaptureError> result;
    Worker* worker = m_worker.get();
    // 0 asks for 20 ms buffers at whatever rate the device runs.
    const int framesPerBuffer = options.framesPerBuffer > 0 ? options.framesPerBuffer : std::max(1, format.sampleRate() / 50);
    QMetaObject::invokeMethod(m_context, [&] {
        worker->device = std::make_unique<SinkDevice>(*worker->converter, framesPerBuffer, worker->sink);
        worker->source = std::make_unique<QAudioSource>(device, format);
        worker->source->start(worker->device.get());
        if (worker->source->error() != QAudio::NoError) {
            result = unexpected(captureError(Kind::StartFailed, describe(worker->source->error())));
            worker->release();
        }
    }, Qt::BlockingQueuedConnection);

    if (!result) {
        qCWarning(lcAudioCapture) << "Capture did not start:" << result.error().detail;
        stop();
        return result;
    }
    qCInfo(lcAudioCapture).nospace() << "Capturing from " << device.description() << " at " << format.sampleRate()
                                     << " Hz, " << format.channelCount() << " channels"
                                     << (worker->converter->isPassThrough() ? " (no conversion)" : "");
    return result;
}

void AudioCapture::stop()
{
    if (!m_context) return;
    Worker* worker = m_worker.get();
    QMetaObject::invokeMethod(m_context, [worker] { worker->release(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;
    m_context = nullptr;
    m_worker.reset();
}

Result<void, AudioCaptureError> AudioCapture::probe()
{
    const QAudioDevice device = findInput({});
    if (device.isNull())
        return unexpected(captureError(AudioCaptureError::Kind::NoInputDevice, QStringLiteral("No input device")));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QAudioSource source(device, device.preferredFormat());
    source.start(&sink);
    const QAudio::Error error = source.error();
    source.stop();
    if (error != QAudio::NoError)
        return unexpected(captureError(AudioCaptureError::Kind::StartFailed, describe(error)));
    return {};
}
