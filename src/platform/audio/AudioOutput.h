#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <span>

// Plays one stream of mono 16-bit samples through the desktop's sound output. Samples are
// appended from any thread as they are made; markers placed between them are called when playback
// reaches their place, which is how speech events line up with what the listener hears.
//
// Thread-safety: every operation may be called from any thread. Markers and the failure handler
// run on the output's own thread and must only hand work on (post it to the thread that owns what
// they touch).
class AudioOutput {
public:
    using Marker = std::function<void()>;
    // The sound output refused or lost the stream (the server gone, no output): `reason` is for
    // logs. The stream has ended as by stop().
    using Failed = std::function<void(const QString& reason)>;

    virtual ~AudioOutput() = default;

    // Starts a new stream at this rate; whatever an earlier stream had not played yet is dropped
    // and its markers are never called. `failed` runs once if this stream fails.
    virtual void begin(int sampleRate, Failed failed) = 0;
    // Appends samples to the stream.
    virtual void write(std::span<const qint16> samples) = 0;
    // Calls `marker` once everything written so far has been played.
    virtual void mark(Marker marker) = 0;
    // Suspends and resumes playback where it is; markers wait with it.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Ends the stream at once: unplayed samples are dropped, their markers and its failure handler
    // never called once this returns.
    virtual void stop() = 0;

protected:
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
};
