#include "LiveMicFeeder.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

LiveMicFeeder::LiveMicFeeder()
{
    const char* path = std::getenv("PARLANSCRIBE_TEST_MIC_FIFO");
    if (!path) return;
    // The reading end first: opening the writing end without blocking needs a reader.
    m_readFd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_writeFd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (!isOpen()) return;
    m_thread = std::thread([this] {
        constexpr int block = kSampleRate / 100;  // 10 ms
        constexpr double hz = 440.0;
        std::vector<float> samples(block);
        long long at = 0;
        auto next = std::chrono::steady_clock::now();
        while (!m_stop) {
            // Amplitude 0.3: well above the pipeline's silence threshold.
            for (int i = 0; i < block; ++i)
                samples[i] = 0.3f * float(std::sin(2.0 * M_PI * hz * double(at + i) / kSampleRate));
            at += block;
            // A full FIFO means nobody records: the sound is lost, as a microphone's would be.
            (void)::write(m_writeFd, samples.data(), samples.size() * sizeof(float));
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
}

LiveMicFeeder::~LiveMicFeeder()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_writeFd >= 0) ::close(m_writeFd);
    if (m_readFd >= 0) ::close(m_readFd);
}

void LiveMicFeeder::drain()
{
    if (m_readFd < 0) return;
    char scratch[16384];
    while (::read(m_readFd, scratch, sizeof scratch) > 0) {
    }
}
