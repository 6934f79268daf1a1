/*
 * Runs one microphone capture and turns its callbacks into two streams, one of sample buffers and
 * one of levels, translating capture errors into the engine's own. start() hands the capture a
 * sink that shares ownership of both streams; opened() and lost() then report how the capture
 * fared, and stop() ends the capture before it finishes the streams.
 */
#include "dictation/AudioEngine.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

Q_LOGGING_CATEGORY(lcAudioEngine, "com.parlanscribe.AudioEngine")

AudioEngineError AudioEngine::errorOf(const AudioCaptureError& error)
{
    switch (error.kind) {
    case AudioCaptureError::Kind::NoInputDevice:
        return AudioEngineError{AudioEngineError::Kind::NoInputDevice, error.detail};
    case AudioCaptureError::Kind::ConverterFailed:
        return AudioEngineError{AudioEngineError::Kind::ConverterCreationFailed, error.detail};
    case AudioCaptureError::Kind::NotAnswering:
        // The count is divided by 1000 to give seconds, so a wait of 1500 would read "1.5".
        return AudioEngineError{AudioEngineError::Kind::NotAnswering,
                                QString::number(AudioCapture::kAnswerWait.count() / 1000.0)};
    case AudioCaptureError::Kind::NoSoundServer:
        return AudioEngineError{AudioEngineError::Kind::NoSoundServer, error.detail};
    case AudioCaptureError::Kind::StartFailed:
        break;
    }
    return AudioEngineError{AudioEngineError::Kind::StartFailed, error.detail};
}

AudioEngine::AudioEngine(AudioCapture::Options options)
    : m_options(std::move(options)), m_buffers(std::make_shared<AudioStream<AudioBuffer>>(kBufferCapacity)),
      m_levels(std::make_shared<AudioStream<float>>(1))
{
}

AudioEngine::~AudioEngine()
{
    stop();
}

Result<void, AudioEngineError> AudioEngine::start()
{
    AudioCapture::Options options = m_options;
    options.framesPerBuffer = kFramesPerBuffer;
    // The sink runs on the sound server link's thread; it owns references to the streams only,
    // never to the engine, and stop() ends it before the engine goes.
    struct LevelWindow {
        bool first = true;  // the first buffer's level goes out at once: the meter wakes with the mic
        int buffers = 0;
        float loudest = 0.0f;
    };
    auto sink = [buffers = m_buffers, levels = m_levels, warned = std::make_shared<std::atomic<bool>>(false),
                 window = std::make_shared<LevelWindow>()](std::vector<float> samples, float level) {
        // Only the link's thread touches the window.
        window->loudest = std::max(window->loudest, level);
        // With kBuffersPerLevel at 5, levels go out at buffers 1, 6, 11 and so on: each push
        // resets the count and the loudest level, and clears `first`.
        if (++window->buffers >= kBuffersPerLevel || window->first) {
            levels->push(window->loudest);
            *window = {.first = false};
        }
        // Tested after the level is handled, so a dropped buffer still counts towards the meter.
        if (samples.empty()) return;  // a buffer that could not be converted is dropped
        // exchange() returns the earlier value, so the warning is logged once per start() however
        // many pushes report a loss.
        if (!buffers->push(std::move(samples)) && !warned->exchange(true))
            qCWarning(lcAudioEngine) << "Audio consumer fell behind; dropping the oldest buffers";
    };
    auto started = m_capture.start(options, std::move(sink));
    if (started) return {};
    return unexpected(errorOf(started.error()));
}

QCoro::Task<Result<void, AudioEngineError>> AudioEngine::opened() const
{
    // The task gets a name before it is awaited, and nothing of `this` is used after the wait:
    // errorOf() is static.
    auto opening = m_capture.opened();
    const Result<void, AudioCaptureError> opened = co_await std::move(opening);
    if (opened) co_return {};
    co_return unexpected(errorOf(opened.error()));
}

QCoro::Task<std::optional<AudioEngineError>> AudioEngine::lost() const
{
    auto losing = m_capture.lost();
    const std::optional<AudioCaptureError> lost = co_await std::move(losing);
    if (!lost) co_return std::nullopt;
    co_return errorOf(*lost);
}

void AudioEngine::stop()
{
    // The source ends before the streams it feeds are finished, so a consumer is not told of the
    // end while capture still runs.
    m_capture.stop();
    m_buffers->finish();
    m_levels->finish();
}
