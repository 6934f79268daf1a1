#pragma once

#include "platform/audio/AudioOutput.h"

#include <QThread>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

// AudioOutput on QAudioSink (PulseAudio or PipeWire through Qt Multimedia), using the default
// output device. The sink lives on a thread of its own, which a 10 ms timer wakes while a stream
// runs to hand queued samples to the device and call the markers whose place has been played.
class QtAudioOutput final : public AudioOutput {
public:
    QtAudioOutput();
    ~QtAudioOutput() override;  // stops; no marker runs afterwards

    void begin(int sampleRate) override;
    void write(std::span<const qint16> samples) override;
    void mark(Marker marker) override;
    void pause() override;
    void resume() override;
    void stop() override;

    // Samples of the current stream handed to the device so far (for measurements).
    qint64 deliveredSamples() const { return m_delivered.load(); }
    // False after the device refused to open; cleared by the next begin().
    bool deviceAvailable() const { return m_deviceAvailable.load(); }

private:
    struct PendingMarker {
        qint64 position;  // samples of the stream before the marker
        Marker marker;
    };
    // What producers share with the output thread; guarded by m_mutex.
    struct Queue {
        quint64 stream = 0;  // raised by begin() and stop()
        int sampleRate = 0;
        bool running = false;
        bool paused = false;
        std::vector<qint16> pending;  // written, not yet handed to the device
        qint64 written = 0;           // samples written into the current stream
        std::deque<PendingMarker> markers;
    };
    class Worker;

    void wake();

    mutable std::mutex m_mutex;
    Queue m_queue;
    std::atomic<qint64> m_delivered{0};
    std::atomic<bool> m_deviceAvailable{true};
    QThread m_thread;
    QObject* m_context = nullptr;  // lives on m_thread
    std::unique_ptr<Worker> m_worker;  // used on m_thread only
};
