// Audio files through both readers: our RIFF walker and libsndfile with resampling.
#include "modelsupport/AudioFileLoader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The readers take a path: an in-memory file reached through /proc keeps the disk out of it.
    const int fd = ::memfd_create("audio", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    (void)AudioFileLoader::loadWAV(path);
    (void)AudioFileLoader::load(path, 16000);
    ::close(fd);
    return 0;
}
