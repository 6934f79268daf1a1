#include "dictation/RecordingWriter.h"

#include "base/EnglishMessages.h"
#include "base/FileDescriptor.h"
#include "base/RegularFileOpen.h"
#include "base/TemporaryRecord.h"
#include "modelsupport/WAVWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRecordingWriter, "com.parlanscribe.RecordingWriter")

// The file, touched by the worker's jobs only; the atomics are read by the feeding thread too.
struct RecordingWriter::File {
    // One job at a time; a job given up may still run beside the next one.
    std::mutex mutex;
    FileDescriptor fd;
    QString path;   // once made
    QString note;   // why it is not in the usual folder
    QString error;  // why it could not be made or written on; it takes nothing more then
    std::atomic<bool> broken{false};
    std::atomic<bool> open{false};       // a descriptor is held, whose close may wait on the folder
    std::atomic<bool> removing{false};   // what is still queued need not be written
    std::atomic<std::size_t> queued{0};  // samples handed over and not written yet

    void fail(const QString& why)
    {
        if (broken.exchange(true)) return;
        error = why;
        qCWarning(lcRecordingWriter).noquote()
            << "The recording's file takes no more (a crash keeps what it holds; a quit writes the recording whole):" << why;
    }

    QString failure(int code) const
    {
        return QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromStdString(englishErrorText(code));
    }

    void make(const QString& dataFolder, const QString& name)
    {
        const Result<KeptRecording::Folder, QString> folder = KeptRecording::prepareFolder(dataFolder);
        if (!folder) return fail(folder.error());
        path = QDir(folder->path).filePath(name);
        note = folder->note;
        const std::string at = QFile::encodeName(path).toStdString();
        for (int attempt = 0; attempt < 3 && !fd; ++attempt) {
            // The user's alone, whatever the umask.
            Result<FileDescriptor, RegularFile::OpenError> made = RegularFile::openPrivate(at, O_WRONLY | O_CREAT | O_EXCL);
            if (!made) {
                const QString why = QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromStdString(made.error().reason());
                path.clear();
                return fail(why);
            }
            // Locked before anything is in it: a start that looks meanwhile takes an empty file for
            // one a kill left before its header, and removes it only while it holds the lock.
            while (::flock(made->get(), LOCK_EX) != 0) {
                if (errno == EINTR) continue;
                qCWarning(lcRecordingWriter).noquote() << "The recording's file cannot be locked; another copy of the program may take it for a crash's:"
                                                       << QString::fromStdString(englishErrorText(errno));
                break;
            }
            struct stat info {};
            if (::fstat(made->get(), &info) == 0 && info.st_nlink == 0) continue;  // removed by such a look: made anew
            fd = std::move(*made);
        }
        if (!fd) {
            path.clear();
            return fail(name + QStringLiteral(": removed as it was made"));
        }
        open = true;
        write(KeptRecording::unfinishedHeader());
    }

    void write(const std::string& bytes)
    {
        if (broken || bytes.empty()) return;
        if (!AtomicFile::writeAll(fd.get(), bytes)) fail(failure(errno));
    }

    // Its descriptor goes: the lock with it.
    void close()
    {
        fd.reset();
        open = false;
    }

    // Completes the file with `rest` as a kept recording, given its kept name when `rename`; its
    // name, with a note on what could not be done where the file holds the recording all the same.
    Result<QString, QString> keep(const std::string& rest, bool rename)
    {
        write(rest);
        if (broken) return unexpected(error);
        QString unfinished;
        if (!KeptRecording::seal(fd.get())) {
            unfinished = QStringLiteral("its header's sizes are not filled in: ") + QString::fromStdString(englishErrorText(errno));
        } else if (::fsync(fd.get()) != 0) {
            // A name must never stand for less than the whole recording.
            unfinished = QStringLiteral("not synced: ") + QString::fromStdString(englishErrorText(errno));
        } else if (rename) {
            if (const Result<QString, QString> named = KeptRecording::nameAsKept(path); !named) unfinished = named.error();
            else path = *named;
        }
        close();
        QString kept = QFileInfo(path).fileName();
        if (!note.isEmpty()) kept = QFileInfo(path).dir().dirName() + QLatin1Char('/') + kept + QStringLiteral(" (%1)").arg(note);
        if (!unfinished.isEmpty()) kept += QStringLiteral(" (as written; %1)").arg(unfinished);
        return kept;
    }

    bool remove()
    {
        const bool gone = path.isEmpty() || KeptRecording::remove(path);
        if (gone) path.clear();
        close();
        return gone;
    }
};

RecordingWriter::RecordingWriter(QString dataFolder, QDateTime spokenAt, std::optional<QString> language, QUuid recordId)
    : m_dataFolder(std::move(dataFolder)), m_spokenAt(std::move(spokenAt)), m_language(std::move(language)),
      m_recordId(recordId), m_file(std::make_shared<File>())
{
    m_piece.reserve(2 * kPieceSamples);
    m_worker.submit([weak = std::weak_ptr(m_file), folder = m_dataFolder,
                     name = KeptRecording::recordingFileName(m_spokenAt, m_language, recordId)] {
        const std::shared_ptr<File> file = weak.lock();
        if (!file) return false;
        const std::lock_guard lock(file->mutex);
        file->make(folder, name);
        return true;
    });
}

RecordingWriter::~RecordingWriter()
{
    // The queue is dropped with the worker (its jobs hold the file weakly); the file's last owner
    // closes it, and a close waits for the folder's file system (a share's flush): where it may be
    // open, that owner is a thread nobody waits for, or the job still running.
    if (!m_ended || m_file->open) {
        try {
            std::thread([file = std::move(m_file)]() mutable { file.reset(); }).detach();
        } catch (const std::system_error&) {
            qCWarning(lcRecordingWriter) << "No thread could close the recording's file; it is closed here.";
        }
    }
}

void RecordingWriter::append(std::span<const float> samples)
{
    if (m_ended || m_refusing || samples.empty()) return;
    if (m_file->queued + m_piece.size() / 2 + samples.size() > kQueueSamples) {
        m_refusing = true;
        handOver();
        qCWarning(lcRecordingWriter) << "The data folder does not take the recording as fast as it is made: its file takes no more,"
                                        " and a quit keeps the rest from memory.";
        return;
    }
    const std::size_t room = std::size_t(KeptRecording::kMaxSamples) - m_accepted;
    if (samples.size() >= room) {
        samples = samples.first(room);
        m_refusing = true;
        qCInfo(lcRecordingWriter) << "The recording has reached an hour: its file keeps the first hour.";
    }
    WAVWriter::appendSamples(m_piece, samples);
    m_accepted += samples.size();
    if (m_piece.size() >= 2 * kPieceSamples || m_refusing) handOver();
}

void RecordingWriter::handOver()
{
    if (m_piece.empty()) return;
    const std::size_t count = m_piece.size() / 2;
    m_file->queued += count;
    m_worker.submit([weak = std::weak_ptr(m_file), bytes = std::exchange(m_piece, {}), count] {
        const std::shared_ptr<File> file = weak.lock();
        if (!file) return false;
        const std::lock_guard lock(file->mutex);
        if (!file->removing) file->write(bytes);
        file->queued -= count;
        return true;
    });
    m_piece.reserve(2 * kPieceSamples);
}

AbandonableExecutor::Submission<Result<QString, QString>> RecordingWriter::keep(const std::vector<float>& recording, Naming naming)
{
    handOver();
    m_ended = true;
    // Only what the file lacks is copied here; all of it where the file failed.
    const std::size_t from = m_file->broken ? 0 : m_accepted;
    const std::size_t end = std::min(recording.size(), std::size_t(KeptRecording::kMaxSamples));
    std::vector<float> rest(recording.begin() + std::ptrdiff_t(std::min(from, end)), recording.begin() + std::ptrdiff_t(end));
    const QUuid recordId = naming == Naming::ForItsRecord ? m_recordId : QUuid();
    return m_worker.submit([weak = std::weak_ptr(m_file), rest = std::move(rest), whole = from == 0, folder = m_dataFolder,
                            spokenAt = m_spokenAt, language = m_language, recordId]() -> Result<QString, QString> {
        const std::shared_ptr<File> file = weak.lock();
        if (!file) return unexpected(QStringLiteral("its writer has ended"));
        const std::lock_guard lock(file->mutex);
        if (!file->broken) {
            std::string bytes;
            WAVWriter::appendSamples(bytes, rest);
            Result<QString, QString> kept = file->keep(bytes, recordId.isNull());
            if (kept || !whole) return kept;
        }
        if (!whole) return unexpected(file->error);
        // The file could not be made or written: the recording is written whole, as a quit did
        // before it was written as it was made. What the file holds of it goes then, unless the
        // whole took its place under the same name.
        QString written;
        Result<QString, QString> kept = KeptRecording::write(folder, rest, spokenAt, language, recordId, &written);
        if (kept && written != file->path) file->remove();
        else if (kept) file->close();
        return kept;
    });
}

AbandonableExecutor::Submission<bool> RecordingWriter::remove()
{
    m_ended = true;
    m_piece.clear();
    m_file->removing = true;
    return m_worker.submit([weak = std::weak_ptr(m_file)] {
        const std::shared_ptr<File> file = weak.lock();
        if (!file) return false;
        const std::lock_guard lock(file->mutex);
        return file->remove();
    });
}
