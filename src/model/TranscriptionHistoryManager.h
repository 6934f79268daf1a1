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
    // Loads "history.json". Records that can't be decoded are skipped (and the file kept aside, so
    // the next save can't destroy them); a missing file gives an empty history.
    explicit TranscriptionHistoryManager(QObject* parent = nullptr);
    // Waits for the saves still under way, at most kWriterStopWait; one that has not reached the
    // disk by then is left to the writer's thread and named in the log as not written.
    ~TranscriptionHistoryManager() override;

    const QList<TranscriptionRecord>& records() const { return m_records; }

    // Trims the text; an empty result adds nothing. Otherwise a new record goes to the front and
    // the file is saved.
    void addRecord(const QString& text, const std::optional<QString>& language, TranscriptionSource source,
                   const std::optional<QString>& fileName = std::nullopt);
    // True once every save begun has reached the disk or failed, waiting at most `bound`.
    QCoro::Task<bool> waitForSaves(std::chrono::milliseconds bound);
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

    // Every record as pretty-printed JSON with sorted keys. The error is the file system's message.
    Result<void, QString> exportJSON(const QString& path) const;
    // Every record as UTF-8 text: a header "[date] [language or auto] [mic|file]" (a file's name
    // after it, following a blank), a line feed and the text, records separated by a blank line.
    // Dates in the user's locale and time zone.
    Result<void, QString> exportText(const QString& path) const;

    // The text of the plain-text export, for the records given.
    static QString plainText(const QList<TranscriptionRecord>& records);

    // …/Parlanscribe/history.json; the folder is created on every call.
    static QString historyFileURL();

signals:
    void recordsChanged();
    // A save failed (full disk, no permission), told on the main thread once the writer knows:
    // the file keeps its previous content and the
    // records in memory keep the change; the next successful save writes them. Carries the file
    // name ("history.json") for the message the user sees.
    void saveFailed(const QString& fileName);

private:
    using SaveSubmission = AbandonableExecutor::Submission<Result<void, QString>>;
    void load();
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
};
