#pragma once

#include "dictation/AudioEngineError.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioStream.h"
#include "platform/core/Result.h"

#include <memory>
#include <vector>

// 16 kHz mono float samples: one captured buffer in the recogniser's form.
using AudioBuffer = std::vector<float>;

// The microphone capture of one dictation. It publishes two streams from its start: the audio
// (keeps the newest 32 buffers not yet taken) and a level from 0 to 1 per buffer (keeps only the
// newest). stop() ends the capture and finishes both streams; so does destruction. A stopped
// engine is not started again: each recording makes a new one.
//
// Made, started and stopped on the main thread; the streams are filled from the capture thread
// and consumed by coroutines on the main thread (see AudioStream).
class AudioEngine final {
public:
    static constexpr std::size_t BufferCapacity = 32;
    static constexpr int FramesPerBuffer = 4096;

    // The default input in its preferred format unless `options` pick a device (by
    // QAudioDevice::id()) or a capture format; framesPerBuffer is always FramesPerBuffer.
    explicit AudioEngine(AudioCapture::Options options = {});
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    Result<void, AudioEngineError> start();
    void stop();

    const std::shared_ptr<AudioStream<AudioBuffer>>& audioBuffers() const { return m_buffers; }
    const std::shared_ptr<AudioStream<float>>& audioLevels() const { return m_levels; }

private:
    AudioCapture::Options m_options;
    std::shared_ptr<AudioStream<AudioBuffer>> m_buffers;
    std::shared_ptr<AudioStream<float>> m_levels;
    // Declared last: destroyed first, so the capture thread is gone before the streams' owners.
    AudioCapture m_capture;
};
