#pragma once

#include <atomic>
#include <thread>

// Plays a steady tone into the test microphone (the PulseAudio pipe source reading
// $PARLANSCRIBE_TEST_MIC_FIFO) at the pace of real time, the way a live microphone delivers
// sound: what the source doesn't read is dropped, never queued. The pipe source reads only while
// someone records, so between recordings the FIFO fills with old sound; drain() empties it,
// so a recording started right after hears only sound made from then on.
class LiveMicFeeder final {
public:
    static constexpr int kSampleRate = 16000;

    LiveMicFeeder();
    ~LiveMicFeeder();
    LiveMicFeeder(const LiveMicFeeder&) = delete;
    LiveMicFeeder& operator=(const LiveMicFeeder&) = delete;

    bool isOpen() const { return m_writeFd >= 0 && m_readFd >= 0; }
    // Throws away every sample waiting in the FIFO.
    void drain();

private:
    int m_writeFd = -1;
    int m_readFd = -1;  // our own reading end, used only to drain
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
