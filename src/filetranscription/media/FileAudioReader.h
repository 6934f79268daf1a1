#pragma once

#include "filetranscription/media/FFmpegConverter.h"
#include "filetranscription/media/FileAudioError.h"
#include "filetranscription/media/MediaLimits.h"
#include "filetranscription/media/MediaProgress.h"
#include "filetranscription/media/VideoAudioExtractor.h"
#include "base/CancelFlag.h"
#include "base/CancellationToken.h"
#include "base/AbandonableExecutor.h"
#include "base/FolderLookups.h"
#include "base/Result.h"

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

// The one way file transcription gets at the sound of a media file: its length in seconds, and
// all of it as 16 kHz mono 32-bit float samples. The file's extension chooses the road:
//   wav, ogg: libsndfile;  mp3, m4a, flac, mp4, mov, ts: the FFmpeg libraries (VideoAudioExtractor),
//   which read the sound to its end whatever the header claims (a FLAC's length is still its
//   header's, read by libsndfile);  mkv, webm: the ffmpeg converter only.
// When a library road fails (other than by cancelling) and ffmpeg is installed, the file is read
// through the converter instead.
//
// Only regular files are read (after following links), opened without blocking, so a named pipe
// or a device under a media name is refused at once; the libraries then read the descriptor that
// was checked, never the path again. Every road is bounded by MediaLimits: a
// source rate below the floor or a claimed length past the cap is refused before decoding, and
// decoding stops at the cap (TooLong) whatever the header said. A failed allocation fails the
// file (OutOfMemory) rather than throwing.
//
// The awaitable operations are called from the main thread; durations and sample reads run on
// two worker queues of their own, so a new file's duration never waits for a long read. Each job
// runs under a deadline from its start and a watchdog of its progress (TimedOut at either) that
// hold even when the job is stuck in a read that never returns (a dead network share): the job is
// left to its thread and the files after it go on on a fresh one. A job stopped at either, or
// cancelled, or at the reader's destruction, has MediaLimits::stopWait to come back before it is
// left behind the same way.
// Stuck jobs are bounded: their file system refuses further files at once (FolderNotAnswering)
// until the stuck call returns. Each queue has two lanes, one for file systems known to answer and
// one for the rest, and each lane takes at most so many jobs running or stuck at once, across
// both queues (MediaLimits::maxStuckAnswering, maxStuckJobs; TooManyStuck past that). A job left
// stuck on a file system that answered before moves its place to the other lane while that has
// room: however many shares hang, files on answering ones are read until both lanes are full of
// stuck jobs, and the threads stay bounded. Every such failure names the folder that does not
// answer (for a link, the share it leads into). A job given up while it waited on a converter
// holds no file system: the child's silence alone says nothing of the file's folder. Its failure
// names the data folder when that does not answer either, and no folder otherwise.
class StuckFileSystems;

class FileAudioReader final {
public:
    static constexpr int sampleRate = 16000;

    explicit FileAudioReader(FFmpegConverter converter = FFmpegConverter(), MediaLimits limits = {});
    ~FileAudioReader();
    FileAudioReader(const FileAudioReader&) = delete;
    FileAudioReader& operator=(const FileAudioReader&) = delete;

    // Seconds above zero; infinite when the file doesn't say (a FLAC stream without its total).
    QCoro::Task<Result<double, FileAudioError>> duration(std::filesystem::path file, CancellationToken token = {});
    // `progress` is called on the worker thread with fractions from 0 to 1; it may start again from
    // a lower value when the reader falls back to the converter. A cancelled token gives Cancelled.
    QCoro::Task<Result<std::vector<float>, FileAudioError>> readSamples(std::filesystem::path file, MediaProgress progress = {},
                                                                        CancellationToken token = {});

    // The same, blocking the calling thread (what the awaitable forms run; for tests and tools).
    Result<double, FileAudioError> durationNow(const std::filesystem::path& file, const std::atomic<bool>& cancel) const;
    Result<std::vector<float>, FileAudioError> readSamplesNow(const std::filesystem::path& file, const MediaProgress& progress,
                                                              const std::atomic<bool>& cancel) const;

    // An MPEG transport stream: 0x47 at 0, 188 and 376, or at 4, 196 and 388 (192-byte packets).
    static bool isTransportStream(const std::filesystem::path& file);
    // A path as the file system spells it, from a QString path or local URL's path.
    static std::filesystem::path localPath(const QString& path);

    const MediaLimits& limits() const { return m_limits; }

private:
    // The reading itself, shared with the jobs: one left behind may run on after the reader is gone.
    class Roads;

    std::shared_ptr<const Roads> m_roads;
    MediaLimits m_limits;
    // Cancelled first thing on destruction: the workers' jobs end before the executors wait for them.
    CancellationSource m_teardown;
    // The file systems where this reader's jobs were left stuck, shared with the jobs.
    std::shared_ptr<StuckFileSystems> m_stuck;
    // Looked at when a converter went silent: what the program can tell of a child's silence is
    // whether its own data folder answers.
    std::shared_ptr<FolderLookups> m_dataFolder;
    // Last, so that they are destroyed first: each waits a bounded time for its running job.
    AbandonableExecutor m_durationAnswering;
    AbandonableExecutor m_durationUnknown;
    AbandonableExecutor m_readAnswering;
    AbandonableExecutor m_readUnknown;
};
