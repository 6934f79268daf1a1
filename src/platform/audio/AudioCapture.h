#pragma once

#include "platform/audio/AudioCaptureError.h"
#include "base/Result.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Records from an input device with QAudioSource on a capture thread of its own and hands every
// buffer, converted to 16 kHz mono float, to a sink together with the buffer's level (0…1,
// measured on the captured first channel before conversion).
//
// The calling thread never waits on the sound server: a server that stalls on a stream's start
// would hold it for good. start() hands the device's lookup (which may wait for Qt's first
// connection to the server, SoundServerLink) and its opening to the capture thread; opened()
// awaits the answer, within kAnswerWait. stop() closes the way to the sink at once and leaves the
// device's closing to the capture thread, which ends by itself once it is done (or, stuck in the
// server, whenever the server answers; a close not done within kAnswerWait is logged).
//
// start(), opened() and stop() are called on one thread with an event loop (the main thread); the
// sink runs on the capture thread. After stop() returns the sink is never called again, and a
// stopped capture does not start again.
class AudioCapture final {
public:
    using Sink = std::function<void(std::vector<float> samples, float level)>;

    struct Options {
        QByteArray deviceId;                // empty: the default input
        std::optional<QAudioFormat> format; // empty: the device's preferred format
        int framesPerBuffer = 4096;         // frames of the captured format per delivered buffer;
                                            // 0: 20 ms at the device's rate
    };

    // A sound server opens or closes a stream in milliseconds, a loaded one well within a second:
    // one that has not answered by then is stuck.
    static constexpr std::chrono::milliseconds kAnswerWait{5000};

    AudioCapture();
    ~AudioCapture();  // stops
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Asks the capture thread to find the device and the conversion and to open the device, and
    // returns at once; how that went comes through opened(). Fails only for a capture started twice.
    Result<void, AudioCaptureError> start(const Options& options, Sink sink);
    // Settles once the capture thread has opened the device (buffers then flow) or failed to; with
    // NotAnswering when it has not answered within kAnswerWait of start() (the device is closed
    // whenever the thread gets back), and with StartFailed once stopped. Resumes from the event
    // loop; it may outlive this object.
    QCoro::Task<Result<void, AudioCaptureError>> opened() const;
    void stop();

    // The input device with this id (empty: the default input); a null device when there is none.
    // Waits for Qt's first connection to the sound server: never on the GUI thread.
    static QAudioDevice findInput(const QByteArray& deviceId);
    // Opens the default input briefly: whether recording would work now.
    static QCoro::Task<Result<void, AudioCaptureError>> probe();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_started = false;
};
