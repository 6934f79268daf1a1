#pragma once

#include "base/AbandonableExecutor.h"
#include "base/Result.h"
#include "dictation/KeptRecording.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One dictation's recording, written to a private file in the data folder as it is recorded
// (KeptRecording's recording name, readable by the user alone whatever the umask), so that a quit
// only closes it and a crash or a kill keeps it too, for the next start to recognise. Once the
// dictation's text is on disk the file is removed (remove()); a quit that leaves the dictation
// without text closes it as a kept recording (keep()).
//
// Every file call runs on a worker of its own, one after another: the data folder may be a share
// that stops answering, so the thread that feeds it never waits on it. What the worker has not
// written yet waits in a queue of at most kQueueSamples; past that (a folder that stalls) the file
// takes nothing more until keep() hands it the rest from the dictation's own recording, so a crash
// then keeps what was written before. The file takes at most KeptRecording::kMaxSamples (one hour):
// a longer dictation's file keeps its first hour.
//
// Made and fed on one thread (the main thread), which never waits on the disk here. Destroying it
// leaves the file as it is, for the next start (its descriptor is closed on a thread nobody waits
// for), unless keep() or remove() ended it first.
class RecordingWriter final {
public:
    static constexpr std::size_t kQueueSamples = std::size_t(60) * KeptRecording::kSampleRate;
    // Samples are handed to the worker in pieces of about this many (a quarter of a second).
    static constexpr std::size_t kPieceSamples = KeptRecording::kSampleRate / 4;

    // Starts making the file in `dataFolder` (KeptRecording::prepareFolder), named by when the
    // dictation was spoken, the language it is recorded with and the id of its text's history record.
    RecordingWriter(QString dataFolder, QDateTime spokenAt, std::optional<QString> language, QUuid recordId);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // The next samples of the recording, in order. Ignored once keep() or remove() was called.
    void append(std::span<const float> samples);

    // How a kept file is named: as a kept recording (its dictation has no text), or by its recording
    // name, which carries the id of its text's history record (the record holds the part of the text
    // recognised so far, which the next start completes from the file).
    enum class Naming { Kept, ForItsRecord };
    // Closes the file as a kept recording of `recording` (the dictation's whole recording, whose
    // start append() was given): what the file lacks of it is written (up to the hour), the header's
    // sizes are filled in, the file is synced and given its kept name (Naming::Kept). Where the file
    // could not be made or written, the recording is written whole under such a name instead. The
    // result is what KeptRecording::write() gives. A close cut short leaves a recording file the
    // next start reads.
    AbandonableExecutor::Submission<Result<QString, QString>> keep(const std::vector<float>& recording,
                                                                   Naming naming = Naming::Kept);
    // Removes the file (its text is on disk, or there is none); true when it is gone or was never made.
    AbandonableExecutor::Submission<bool> remove();

private:
    struct File;
    void handOver();

    const QString m_dataFolder;
    const QDateTime m_spokenAt;
    const std::optional<QString> m_language;
    const QUuid m_recordId;
    std::shared_ptr<File> m_file;
    std::string m_piece;         // samples not handed to the worker yet, as the file holds them
    std::size_t m_accepted = 0;  // samples taken for the file (handed over or in m_piece)
    bool m_refusing = false;     // past the queue's bound or the hour: the file takes no more
    bool m_ended = false;        // keep() or remove() was called
    // Declared last: destroyed first, so no job of it starts after the members above are gone.
    AbandonableExecutor m_worker{std::chrono::milliseconds(0)};
};
