#pragma once

#include "dictation/AudioEngineError.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioStream.h"
#include "base/Result.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// 16 kHz mono float samples: one captured buffer in the recogniser's form.
using AudioBuffer = std::vector<float>;

// The microphone capture of one dictation. It publishes two streams from its start: the audio
// (keeps the newest kBufferCapacity buffers not yet taken) and a level from 0 to 1 about ten times
// a second (keeps only the newest). stop() ends the capture at once, without waiting on the sound
// server, and finishes both streams; so does destruction. A stopped engine is not started again:
// each recording makes a new one.
//
// Made, started and stopped on the main thread; the streams are filled from the sound server
// link's thread and consumed by coroutines on the main thread (see AudioStream).
class AudioEngine final {
public:
    // Buffers are short so the first words reach the recogniser at once (a 4096-frame tap at
    // 16 kHz held them back a quarter of a second); the stream holds 10 s of them.
    static constexpr int kFramesPerBuffer = 0;  // 20 ms at the device's rate
    static constexpr std::size_t kBufferCapacity = 500;
    // The level is published once per this many buffers (the loudest of them), so the meter keeps
    // a calm pace of about ten updates a second.
    static constexpr int kBuffersPerLevel = 5;

    // The server's default input in its own rate and channels unless `options` pick an input (by
    // its name on the server) or a capture format; framesPerBuffer is always kFramesPerBuffer.
    explicit AudioEngine(AudioCapture::Options options = {});
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Asks the sound server's link to find the input and open it; an error here means nothing
    // opened.
    Result<void, AudioEngineError> start();
    // How the opening went, within AudioCapture::kAnswerWait of start() (NotAnswering after that).
    // May be awaited after this engine is gone.
    QCoro::Task<Result<void, AudioEngineError>> opened() const;
    // Why the sound server ended the open capture (the server gone, the input removed), or none
    // once the engine was stopped. May be awaited after this engine is gone.
    QCoro::Task<std::optional<AudioEngineError>> lost() const;
    void stop();
    // The capture's error as an engine's, NotAnswering with the seconds waited.
    static AudioEngineError errorOf(const AudioCaptureError& error);

    const std::shared_ptr<AudioStream<AudioBuffer>>& audioBuffers() const { return m_buffers; }
    const std::shared_ptr<AudioStream<float>>& audioLevels() const { return m_levels; }

private:
    AudioCapture::Options m_options;
    std::shared_ptr<AudioStream<AudioBuffer>> m_buffers;
    std::shared_ptr<AudioStream<float>> m_levels;
    // Declared last: destroyed first, so the sink is let go of before the streams' owners go.
    AudioCapture m_capture;
};
