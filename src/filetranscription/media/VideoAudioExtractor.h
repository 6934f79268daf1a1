#pragma once

#include "filetranscription/media/AudioTrackInfo.h"
#include "filetranscription/media/MediaLimits.h"
#include "filetranscription/media/MediaProgress.h"
#include "filetranscription/media/VideoAudioError.h"
#include "base/Result.h"

#include <atomic>
#include <filesystem>
#include <vector>

// Reads the first sound track of a video container (MP4, MOV, MPEG-TS; also M4A) with the FFmpeg
// libraries, as 16 kHz mono float samples. Codecs outside a fixed accepted set (E-AC3, DTS, …)
// are refused, so the media file reader sends those files to the ffmpeg converter instead.
// Synchronous and stateless: every call blocks its thread and may run beside others.
//
// A track sampled below the limits' floor (UnsupportedSampleRate) or whose container claims more
// sound than their cap (TooLong) is refused before decoding; decoding stops at the cap too. The
// cancel flag also interrupts libavformat's own reads.
//
// The file is read through the descriptor the caller opened and checked (a regular file), never
// by its path again, and the container may open nothing else: what stands at the path may have
// been swapped for a named pipe since. `file` only names it in messages.
class VideoAudioExtractor final {
public:
    // Sets the FFmpeg libraries' largest single allocation to the limits' and routes their log
    // lines to ours (for the whole process).
    explicit VideoAudioExtractor(MediaLimits limits = {});

    Result<AudioTrackInfo, VideoAudioError> audioTrackInfo(int fd, const std::filesystem::path& file, const std::atomic<bool>& cancel) const;
    // Progress is samples so far against the duration (at most 1), and 1.0 at the end. The
    // resampler is drained at the end, so the last milliseconds are never lost.
    Result<std::vector<float>, VideoAudioError> extractSamples(int fd, const std::filesystem::path& file, const MediaProgress& progress,
                                                               const std::atomic<bool>& cancel) const;

    // Whether any of the FFmpeg libraries' demuxers takes the file's first bytes for its format,
    // judged by content alone (not the name): false for text, or anything else that is no media.
    static bool recognisesContent(int fd);

private:
    MediaLimits m_limits;
};
