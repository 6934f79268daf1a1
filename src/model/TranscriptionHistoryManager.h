#pragma once

#include "model/TranscriptionRecord.h"
#include "base/AbandonableExecutor.h"
#include "base/Result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The one history store: every finished transcription, newest first, mirrored in "history.json"
// in the data folder. Main thread only; every change completes in memory before it returns. It is
// the only writer of the file, and rewrites it whole (atomically) after each change on a thread of
// its own, one save after another: the GUI thread never waits for the data folder's file system,
// which on a share that stops answering would freeze the application for good.
class TranscriptionHistoryManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<TranscriptionRecord> records READ records NOTIFY recordsChanged)

public:
    // What "history.json" held. Records that can't be decoded are skipped (and the file kept
    // aside, so the next save can't destroy them); a missing file gives an empty history.
    struct Loaded {
        QList<TranscriptionRecord> records;
        bool keptAside = false;  // the file is to be written again with the records read
        bool asideCopies = false;  // damaged copies of the file kept aside are there, this load's or earlier
    };
    // Reads "history.json" as described above. Any thread: the start reads it off the main thread.
    static Loaded read();

    // Loads "history.json" (read()).
    explicit TranscriptionHistoryManager(QObject* parent = nullptr);
    // With the history read before.
    explicit TranscriptionHistoryManager(Loaded loaded, QObject* parent = nullptr);
    // Waits for the saves still under way, at most kWriterStopWait; one that has not reached the
    // disk by then is left to the writer's thread and named in the log as not written.
    ~TranscriptionHistoryManager() override;

    const QList<TranscriptionRecord>& records() const { return m_records; }

    // Trims the text; an empty result adds nothing. Otherwise a new record goes to the front and
    // the file is saved. A `spokenAt` of an earlier time (a dictation recognised at a later start)
    // carries that time and goes where it puts it among the records. The record gets `id`, or a
    // new one when it is null; `incomplete` marks it (TranscriptionRecord::incomplete).
    void addRecord(const QString& text, const std::optional<QString>& language, TranscriptionSource source,
                   const std::optional<QString>& fileName = std::nullopt,
                   const std::optional<QDateTime>& spokenAt = std::nullopt, const QUuid& id = {},
                   bool incomplete = false);
    // Puts the whole text of an incomplete record's dictation (trimmed) in place of its text: the
    // record keeps its id, date and place, and is complete from then on; the file is saved. False,
    // changing nothing, when no record has that id or the text is empty.
    bool completeRecord(const QUuid& id, const QString& text);
    // True once every save begun has reached the disk or failed, waiting at most `bound`.
    QCoro::Task<bool> waitForSaves(std::chrono::milliseconds bound);
    // True once every change made before the call is on disk, waiting at most `bound`; false
    // also when its save failed (a later change's save that reaches the disk writes it).
    QCoro::Task<bool> waitUntilWritten(std::chrono::milliseconds bound);
    bool savesSettled() const;
    // Whether the last change has not reached the disk (its save is queued, under way, given up
    // or failed), for a thread that must know while the store may be gone: the quit's watchdog.
    // Thread-safe, also after the store's end.
    std::function<bool()> unwrittenProbe() const;

    // How long the store's end waits for a save on its way to the disk: a folder that stops
    // answering (a dead network share) is left to the writer's thread after that.
    static constexpr std::chrono::seconds kWriterStopWait{2};
    // Removes every record with this id; notifies and saves even when none matched.
    void deleteRecord(const QUuid& id);
    void deleteRecord(const TranscriptionRecord& record) { deleteRecord(record.id); }
    // Removes every record and also the damaged copies of the file kept aside at earlier starts
    // and what interrupted saves left (on the writer's thread, after the save), so no dictated
    // text stays on disk.
    void clearAll();
    // Whether damaged copies of the file kept aside are there, which clearAll() would remove too:
    // as the load found them, until a clearing removed them. Known without a look at the disk.
    bool hasAsideCopies() const { return m_asideCopies->load(); }

    // The exports write the records as they are now on a thread of their own, one after another,
    // never waiting for the data folder's saves nor holding the GUI thread: the chosen folder may
    // be a share that does not answer. The error is the file system's message.
    //
    // Every record as pretty-printed JSON with sorted keys.
    QCoro::Task<Result<void, QString>> exportJSON(QString path);
    // Every record as UTF-8 text: a header "[date] [language or auto] [mic|file]" (a file's name
    // after it, following a blank), a line feed and the text, records separated by a blank line.
    // Dates in the user's locale and time zone.
    QCoro::Task<Result<void, QString>> exportText(QString path);

    // The text of the plain-text export, for the records given.
    static QString plainText(const QList<TranscriptionRecord>& records);

    // …/Parlanscribe/history.json; the folder is created on every call.
    static QString historyFileURL();

signals:
    void recordsChanged();
    // hasAsideCopies() may have changed: a clearing's removal of the copies has ended.
    void asideCopiesChanged();
    // A save failed (full disk, no permission), told on the main thread once the writer knows:
    // the file keeps its previous content and the records in memory keep the change; the next
    // successful save writes them. Carries the file name ("history.json") and the system's reason
    // for the message the user sees.
    void saveFailed(const QString& fileName, const QString& reason);

private:
    using SaveSubmission = AbandonableExecutor::Submission<Result<void, QString>>;
    QCoro::Task<Result<void, QString>> writeExport(std::function<Result<void, QString>()> write);
    static Loaded readRecords(const QString& path);
    static void removeStaleTemporaries();
    // The whole list goes to the writer; `clearing` also removes what earlier starts and saves
    // left beside the file.
    void save(bool clearing = false);
    void reportSave(const Result<void, QString>& written);

    QList<TranscriptionRecord> m_records;
    // The destructor has already waited for the saves: what still runs then is stuck.
    AbandonableExecutor m_writer{std::chrono::milliseconds(0)};
    std::optional<SaveSubmission> m_lastSave;  // saves run in order: once it settles, all have
    // Saves are numbered as submitted; each writes the whole list, so once save n is written, so
    // is every change up to n. Shared with the writer's jobs and the probe.
    struct SaveProgress {
        std::atomic<std::uint64_t> submitted{0};
        std::atomic<std::uint64_t> written{0};
        bool unwritten() const { return written < submitted; }
    };
    std::shared_ptr<SaveProgress> m_progress = std::make_shared<SaveProgress>();
    // hasAsideCopies(), also written by a clearing on the writer's thread.
    std::shared_ptr<std::atomic<bool>> m_asideCopies = std::make_shared<std::atomic<bool>>(false);
    // Exports, to folders of the user's choosing; one that does not answer is left to its thread.
    AbandonableExecutor m_exports{std::chrono::milliseconds(0)};
};
