#pragma once

#include "platform/audio/AudioCaptureError.h"
#include "base/Result.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

// Records from an input device with QAudioSource on a capture thread of its own and hands every
// buffer, converted to 16 kHz mono float, to a sink together with the buffer's level (0…1,
// measured on the captured first channel before conversion).
//
// start() and stop() are called on one thread (the main thread); the sink runs on the capture
// thread. After stop() returns the sink is never called again, and a stopped capture does not
// start again.
class AudioCapture final {
public:
    using Sink = std::function<void(std::vector<float> samples, float level)>;

    struct Options {
        QByteArray deviceId;                // empty: the default input
        std::optional<QAudioFormat> format; // empty: the device's preferred format
        int framesPerBuffer = 4096;         // frames of the captured format per delivered buffer;
                                            // 0: 20 ms at the device's rate
    };

    AudioCapture();
    ~AudioCapture();  // stops
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    Result<void, AudioCaptureError> start(const Options& options, Sink sink);
    void stop();

    // The input device with this id (empty: the default input); a null device when there is none.
    static QAudioDevice findInput(const QByteArray& deviceId);
    // Opens the default input briefly: whether recording would work now.
    static Result<void, AudioCaptureError> probe();

private:
    class Worker;
    QThread m_thread;
    QObject* m_context = nullptr;  // lives on m_thread; everything audio is made and dropped there
    std::unique_ptr<Worker> m_worker;
    bool m_started = false;
};
