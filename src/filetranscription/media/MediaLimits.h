#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// What one file may decode to, whatever its header claims. A header is outside input: a 140 KB
// file that says it was sampled at 1 Hz would otherwise "hold" nineteen hours of 16 kHz sound.
struct MediaLimits {
    // 2^28 samples: 4 h 39 min of 16 kHz sound, 1 GiB of floats.
    std::size_t maxSamples = std::size_t{1} << 28;
    // Real recordings are sampled at 8 kHz or more; a lower rate is a damaged or hostile header.
    int minSourceRate = 4000;
    // The highest rate studio formats use. Past it a header is hostile: resampling 1 GHz to 16 kHz
    // builds a filter bank of gigabytes before the first sample.
    int maxSourceRate = 384000;
    // The most the FFmpeg libraries may allocate at once (process-wide, set by the extractor): a
    // 13 KB MP4 whose sample table claims 80 million samples would otherwise have them allocate
    // 2 GB for its index before anything is decoded.
    std::size_t maxLibraryAllocation = std::size_t{256} << 20;
    // How long a duration and a read may take from their start before they are given up: a file
    // on a hung network share or a tool stuck on hostile input must not hold the queue (or the
    // quit) for ever.
    std::chrono::milliseconds durationDeadline{std::chrono::minutes(1)};
    std::chrono::milliseconds readDeadline{std::chrono::minutes(30)};
    // How long a duration or a read may go without progress (no data read, no line from a tool):
    // a file whose header answers and whose sound then stalls fails here, not at readDeadline,
    // while a slow read that keeps moving goes on.
    std::chrono::milliseconds stallDeadline{std::chrono::minutes(1)};
    // The durations of the files added together end by then: the files still unprobed are queued
    // with their length unknown, which the read then finds.
    std::chrono::milliseconds durationBatchDeadline{std::chrono::minutes(2)};
    // How long a job told to stop (cancelled, past its deadline or its stall bound, or at the
    // reader's destruction) has to come back before it is left behind.
    std::chrono::milliseconds stopWait{std::chrono::seconds(3)};
    // Jobs left behind stuck in a call that never returns: once a file system holds
    // maxStuckPerFileSystem, further files on it fail at once rather than each leaving a thread of
    // its own. Jobs running or stuck at once, across the reader's two queues: at most maxStuckJobs
    // on file systems not known to answer (counting those stuck on one that answered before, while
    // there is room), and maxStuckAnswering more on those known to answer, so that hung shares
    // never take the threads of answering folders. At most 6 threads are left behind, and 10 are
    // the reader's in all (a live worker per queue and lane).
    std::size_t maxStuckPerFileSystem = 1;
    std::size_t maxStuckJobs = 4;
    std::size_t maxStuckAnswering = 2;

    bool acceptsRate(double rate) const { return rate >= minSourceRate && rate <= maxSourceRate; }
    // Whether `seconds` of sound fit in maxSamples at 16 kHz.
    bool acceptsSeconds(double seconds) const { return !(seconds * 16000.0 > static_cast<double>(maxSamples)); }
    // maxSamples as a length, "4:39:37".
    std::string maxDurationText() const
    {
        const auto seconds = static_cast<unsigned long long>(static_cast<double>(maxSamples) / 16000.0);
        char text[32];
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", seconds / 3600, seconds / 60 % 60, seconds % 60);
        return text;
    }
    // The most sound a file of `bytes` can plausibly hold, whatever the cap (8 kbit/s).
    static double plausibleSeconds(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1000.0; }
    // What a file of `bytes` can plausibly decode to (8 kbit/s, the leanest speech codecs'
    // rate): reservations never follow a header's claim past it.
    std::size_t plausibleSamples(std::uintmax_t bytes) const
    {
        const double samples = plausibleSeconds(bytes) * 16000.0;
        return samples < static_cast<double>(maxSamples) ? static_cast<std::size_t>(samples) : maxSamples;
    }
};

// The limits and the cancel flag a decoding loop checks between slices of its work.
// maxSamples bounds the array's capacity, not only its length: it is checked before each growth.
struct DecodeBounds {
    std::size_t maxSamples = static_cast<std::size_t>(-1);
    const std::atomic<bool>* cancel = nullptr;
};
