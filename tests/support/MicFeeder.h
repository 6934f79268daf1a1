#pragma once

#include <atomic>
#include <thread>
#include <vector>

// Plays samples (float32, 16 kHz mono) into the test microphone, the PulseAudio pipe source that
// reads $PARLANSCRIBE_TEST_MIC_FIFO, at the pace of real time (or `pace` times as fast: the source
// passes on what it reads as it comes), followed by silence at real time's pace until it is
// destroyed: a FIFO without a writer would end the source's data. Qt-free.
class MicFeeder final {
public:
    static constexpr int kSampleRate = 16000;

    explicit MicFeeder(std::vector<float> samples, double pace = 1.0);
    ~MicFeeder();
    MicFeeder(const MicFeeder&) = delete;
    MicFeeder& operator=(const MicFeeder&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // True once every given sample has been written.
    bool finished() const { return m_finished; }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
