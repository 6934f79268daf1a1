#include "MicFeeder.h"

#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

MicFeeder::MicFeeder(std::vector<float> samples)
{
    const char* path = std::getenv("PARLANSCRIBE_TEST_MIC_FIFO");
    m_fd = path ? ::open(path, O_WRONLY | O_CLOEXEC) : -1;
    if (m_fd < 0) return;
    m_thread = std::thread([this, samples = std::move(samples)] {
        constexpr std::size_t block = kSampleRate / 50;  // 20 ms
        const std::vector<float> quiet(block, 0.0f);
        auto next = std::chrono::steady_clock::now();
        for (std::size_t at = 0; !m_stop; at += block) {
            const bool playing = at < samples.size();
            if (!playing) m_finished = true;
            const float* data = playing ? samples.data() + at : quiet.data();
            const std::size_t n = playing ? std::min(block, samples.size() - at) : block;
            if (::write(m_fd, data, n * sizeof(float)) < 0) break;
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
        m_finished = true;
    });
}

MicFeeder::~MicFeeder()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
}
