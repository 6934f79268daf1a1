#pragma once

#include "platform/audio/AudioOutput.h"

#include <memory>

// AudioOutput on a playback stream of SoundServerLink's connection (PulseAudio, or PipeWire with
// its pulse server), to the server's default output. The stream lives on the link's thread, which
// a 10 ms timer wakes while a stream runs to hand queued samples to the server and call the
// markers whose place has been played (the server's playback clock says where that is). Pause and
// resume cork and uncork the stream. A stream the server refuses, loses, does not open within
// kAnswerWaitMs, or takes nothing of for kAnswerWaitMs while samples wait for it (a server that
// stopped answering once the stream was open) fails: its failure handler is told, and the next
// begin() connects again if need be.
//
// No operation waits on the server or on the link's thread beyond a marker under way.
class PulseAudioOutput final : public AudioOutput {
public:
    // The bound of a capture's opening, for the same reason: a server that has not opened a stream
    // by then, or asked for none of what waits for it, is stuck. An alive one asks every tenth of
    // a second.
    static constexpr int kAnswerWaitMs = 5000;

    PulseAudioOutput();
    ~PulseAudioOutput() override;  // stops; no marker or failure handler runs afterwards

    void begin(int sampleRate, Failed failed) override;
    void write(std::span<const qint16> samples) override;
    void mark(Marker marker) override;
    void pause() override;
    void resume() override;
    void stop() override;

    // Samples of the current stream handed to the server so far (for measurements).
    qint64 deliveredSamples() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
