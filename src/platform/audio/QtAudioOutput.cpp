#include "platform/audio/QtAudioOutput.h"

#include "platform/audio/SoundServerLink.h"

#include <QAudioSink>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcQtAudioOutput, "com.parlanscribe.QtAudioOutput")

namespace {
constexpr int kTickMs = 10;
// What the sink holds ahead of playback: small, so a stop is heard at once and markers stay
// close to the sound, large enough for a 10 ms tick on a busy machine.
constexpr int kDeviceBufferMs = 120;
// After the last sample went to the device, playback has surely ended once this much more than
// the device's buffer has passed, even if the sink never reports that it ran dry.
constexpr int kDrainGraceMs = 250;
}  // namespace

// The output thread's objects. Made, used and destroyed on that thread only.
class QtAudioOutput::Worker {
public:
    explicit Worker(QtAudioOutput& owner) : m_owner(owner)
    {
        m_timer.setInterval(kTickMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void wake()
    {
        if (!m_timer.isActive()) m_timer.start();
        tick();
    }

    // Stops for good; later ticks do nothing. The worker itself is deleted only after its thread
    // has ended: closing a sink can run queued events, so a delete queued there would pull the
    // worker away under its own feet.
    void release()
    {
        m_released = true;
        m_timer.stop();
        closeSink();
    }

private:
    void closeSink()
    {
        if (m_sink) m_sink->stop();
        m_sink.reset();
        m_device = nullptr;
        m_delivered = 0;
        m_owner.m_delivered = 0;
    }

    bool openSink(int sampleRate)
    {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        // On this thread: the lookup may wait for the sound server.
        SoundServerLink::waitForFirstConnection();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            qCWarning(lcQtAudioOutput) << "No audio output device.";
            return false;
        }
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->setBufferSize(static_cast<qsizetype>(sampleRate) * 2 * kDeviceBufferMs / 1000);
        m_device = m_sink->start();
        if (!m_device || m_sink->error() != QAudio::NoError) {
            qCWarning(lcQtAudioOutput) << "The audio output did not open:" << m_sink->error();
            m_sink.reset();
            m_device = nullptr;
            return false;
        }
        m_bufferMs = static_cast<int>(m_sink->bufferSize() * 1000 / (static_cast<qsizetype>(sampleRate) * 2));
        return true;
    }

    void tick()
    {
        if (m_released) return;
        std::vector<Marker> due;
        quint64 stream = 0;
        {
            std::unique_lock lock(m_owner.m_mutex);
            Queue& queue = m_owner.m_queue;
            stream = queue.stream;
            if (stream != m_stream) {
                m_stream = stream;
                lock.unlock();
                closeSink();
                lock.lock();
                if (queue.stream != stream) return;  // changed again meanwhile: the next tick sees it
                if (queue.running) {
                    const int rate = queue.sampleRate;
                    lock.unlock();
                    const bool opened = openSink(rate);
                    m_owner.m_deviceAvailable = opened;
                    lock.lock();
                    if (queue.stream != stream) return;
                }
            }
            if (!queue.running) {
                m_timer.stop();
                return;
            }
            if (m_sink) {
                if (queue.paused && m_sink->state() != QAudio::SuspendedState) m_sink->suspend();
                if (!queue.paused && m_sink->state() == QAudio::SuspendedState) m_sink->resume();
            }
            qint64 played = 0;
            if (!m_sink) {
                // No device: the stream is dropped as if played, so nobody waits for it forever.
                m_delivered += static_cast<qint64>(queue.pending.size());
                queue.pending.clear();
                played = m_delivered;
            } else if (!queue.paused) {
                const qsizetype freeSamples = m_sink->bytesFree() / 2;
                const qsizetype count = std::min<qsizetype>(freeSamples, static_cast<qsizetype>(queue.pending.size()));
                if (count > 0) {
                    const qint64 written = m_device->write(reinterpret_cast<const char*>(queue.pending.data()), count * 2) / 2;
                    if (written > 0) {
                        queue.pending.erase(queue.pending.begin(), queue.pending.begin() + written);
                        m_delivered += written;
                        m_lastDelivery.start();
                    }
                }
                const qint64 buffered = std::max<qint64>(0, (m_sink->bufferSize() - m_sink->bytesFree()) / 2);
                played = std::max<qint64>(0, m_delivered - buffered);
                const bool drained = queue.pending.empty()
                    && (buffered == 0 || m_sink->state() == QAudio::IdleState
                        || (m_lastDelivery.isValid() && m_lastDelivery.elapsed() > m_bufferMs + kDrainGraceMs));
                if (drained) played = m_delivered;
            } else {
                const qint64 buffered = std::max<qint64>(0, (m_sink->bufferSize() - m_sink->bytesFree()) / 2);
                played = std::max<qint64>(0, m_delivered - buffered);
            }
            m_owner.m_delivered = m_delivered;
            while (!queue.markers.empty() && queue.markers.front().position <= played) {
                due.push_back(std::move(queue.markers.front().marker));
                queue.markers.pop_front();
            }
            if (queue.pending.empty() && queue.markers.empty() && !queue.paused) m_timer.stop();
        }
        for (Marker& marker : due) {
            {
                std::lock_guard lock(m_owner.m_mutex);
                if (m_owner.m_queue.stream != stream) return;  // stopped meanwhile: the rest is dropped
            }
            marker();
        }
    }

    QtAudioOutput& m_owner;
    QTimer m_timer;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;  // owned by m_sink
    quint64 m_stream = 0;
    qint64 m_delivered = 0;
    int m_bufferMs = kDeviceBufferMs;
    QElapsedTimer m_lastDelivery;
    bool m_released = false;
};

QtAudioOutput::QtAudioOutput()
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("AudioOutput"));
    m_thread.start();
    QMetaObject::invokeMethod(m_context, [this] { m_worker = std::make_unique<Worker>(*this); }, Qt::BlockingQueuedConnection);
}

QtAudioOutput::~QtAudioOutput()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_queue.stream;
        m_queue.running = false;
        m_queue.markers.clear();
    }
    QMetaObject::invokeMethod(m_context, [this] { m_worker->release(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_worker.reset();  // its thread has ended: nothing of it runs any more
    delete m_context;
}

void QtAudioOutput::wake()
{
    QMetaObject::invokeMethod(m_context, [this] { m_worker->wake(); });
}

void QtAudioOutput::begin(int sampleRate)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_queue.stream;
        m_queue.sampleRate = sampleRate;
        m_queue.running = sampleRate > 0;
        m_queue.paused = false;
        m_queue.pending.clear();
        m_queue.written = 0;
        m_queue.markers.clear();
    }
    m_deviceAvailable = true;
    wake();
}

void QtAudioOutput::write(std::span<const qint16> samples)
{
    if (samples.empty()) return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_queue.running) return;
        m_queue.pending.insert(m_queue.pending.end(), samples.begin(), samples.end());
        m_queue.written += static_cast<qint64>(samples.size());
    }
    wake();
}

void QtAudioOutput::mark(Marker marker)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_queue.running) return;
        m_queue.markers.push_back({m_queue.written, std::move(marker)});
    }
    wake();
}

void QtAudioOutput::pause()
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.paused = true;
    }
    wake();
}

void QtAudioOutput::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.paused = false;
    }
    wake();
}

void QtAudioOutput::stop()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_queue.stream;
        m_queue.running = false;
        m_queue.paused = false;
        m_queue.pending.clear();
        m_queue.markers.clear();
    }
    wake();
}
