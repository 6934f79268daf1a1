#pragma once

#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/AudioConverter.h"
#include "base/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Records from an input of the sound server (a record stream of SoundServerLink's connection)
// and hands every buffer, converted to 16 kHz mono float, to a sink together with the buffer's
// level (0…1, measured on the captured first channel before conversion).
//
// The calling thread never waits on the sound server: start() asks the link's thread to look the
// input up and open it; opened() awaits the answer, within kAnswerWait. stop() closes the way to
// the sink at once and has the link's thread disconnect the stream, which lets go of the input.
// A stream the server ends (the server gone, the input removed) ends the capture with the
// server's reason: before it opened, as opened()'s answer; after, as lost()'s. A speaker's
// monitor is never recorded: an input that is one counts as none (NoInputDevice) and is not opened.
//
// start(), opened(), lost() and stop() are called on one thread with an event loop (the main
// thread); the sink runs on the link's thread. After stop() returns the sink is never called
// again, and a stopped capture does not start again.
class AudioCapture final {
public:
    using Sink = std::function<void(std::vector<float> samples, float level)>;

    // A format to capture in, which the sound server converts to from the input's own.
    struct Format {
        int sampleRate = AudioConverter::kTargetRate;
        int channels = 1;
        AudioConverter::SampleFormat sampleFormat = AudioConverter::SampleFormat::Float;
    };

    struct Options {
        QByteArray deviceId;          // the input's name on the server; empty: the server's default
        std::optional<Format> format; // empty: float at the input's own rate and channels
        int framesPerBuffer = 4096;   // frames of the captured format per delivered buffer;
                                      // 0: 20 ms at the captured rate
    };

    // An input as the server describes it.
    struct InputDevice {
        QByteArray id;
        QString description;
        Format format;  // its own rate and channels
    };

    // A sound server opens or closes a stream in milliseconds, a loaded one well within a second:
    // one that has not answered by then is stuck.
    static constexpr std::chrono::milliseconds kAnswerWait{5000};

    AudioCapture();
    ~AudioCapture();  // stops
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Asks the link's thread to find the input and open it, and returns at once; how that went
    // comes through opened(). Fails only for a capture started twice.
    Result<void, AudioCaptureError> start(const Options& options, Sink sink);
    // Settles once the input is open (buffers then flow) or could not be opened; with NotAnswering
    // when the server has not answered within kAnswerWait of start() (nothing is opened when it
    // answers later), and with StartFailed once stopped. Resumes from the event loop; it may
    // outlive this object.
    QCoro::Task<Result<void, AudioCaptureError>> opened() const;
    // Settles once the capture has ended: with why the server ended its open stream, or with none
    // when it was stopped (or never opened). Resumes from the event loop; it may outlive this object.
    QCoro::Task<std::optional<AudioCaptureError>> lost() const;
    void stop();

    // The input with this id (empty: the server's default); none when there is none, or the server
    // cannot be reached within kAnswerWait.
    static QCoro::Task<std::optional<InputDevice>> findInput(QByteArray deviceId);
    // Opens the default input briefly: whether recording would work now.
    static QCoro::Task<Result<void, AudioCaptureError>> probe();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_started = false;
};
