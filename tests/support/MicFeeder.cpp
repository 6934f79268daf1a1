/*
 * Plays samples into a named pipe in 20 ms blocks from its own thread, then keeps sending silence
 * until destruction. The destructor raises m_stop, which both the loop and writeAll check, then
 * joins the thread and only then closes the descriptor it was using. Without a pipe path, or when
 * opening fails, no thread starts.
 */
#include "MicFeeder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// PulseAudio stops reading the pipe while nobody records; a blocking write would then hang the
// test for good once the pipe is full. Wait for room in short steps, giving up when asked to stop.
bool writeAll(int fd, const float* data, std::size_t bytes, const std::atomic<bool>& stop)
{
    const char* at = reinterpret_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t written = ::write(fd, at, bytes);
        if (written > 0) {
            at += written;
            bytes -= std::size_t(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (stop) return false;
        pollfd room{fd, POLLOUT, 0};
        ::poll(&room, 1, 20);
    }
    return true;
}

}  // namespace

MicFeeder::MicFeeder(std::vector<float> samples, double pace)
{
    const char* path = std::getenv("PARLANSCRIBE_TEST_MIC_FIFO");
    // With O_NONBLOCK, opening a pipe for writing fails at once if nobody has it open for reading.
    m_fd = path ? ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (m_fd < 0) return;
    // A pace of 2 sends a 20 ms block every 10 ms; it must not be zero.
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20) / pace);
    m_thread = std::thread([this, samples = std::move(samples), step] {
        constexpr std::size_t block = kSampleRate / 50;  // 20 ms
        const std::vector<float> quiet(block, 0.0f);
        auto next = std::chrono::steady_clock::now();
        for (std::size_t at = 0; !m_stop; at += block) {
            const bool playing = at < samples.size();
            if (!playing) m_finished = true;
            const float* data = playing ? samples.data() + at : quiet.data();
            const std::size_t n = playing ? std::min(block, samples.size() - at) : block;
            if (!writeAll(m_fd, data, n * sizeof(float), m_stop)) break;
            // Advancing a fixed schedule keeps the time spent writing from adding up.
            next += playing ? step : std::chrono::steady_clock::duration(std::chrono::milliseconds(20));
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
