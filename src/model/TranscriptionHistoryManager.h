#pragma once

#include "model/TranscriptionRecord.h"
#include "base/Result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The one history store: every finished transcription, newest first, mirrored in "history.json"
// in the data folder. Main thread only; every operation completes before it returns. It is the
// only writer of the file, and rewrites it whole (atomically) after each change.
class TranscriptionHistoryManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<TranscriptionRecord> records READ records NOTIFY recordsChanged)

public:
    // Loads "history.json". Records that can't be decoded are skipped (and the file kept aside, so
    // the next save can't destroy them); a missing file gives an empty history.
    explicit TranscriptionHistoryManager(QObject* parent = nullptr);

    const QList<TranscriptionRecord>& records() const { return m_records; }

    // Trims the text; an empty result adds nothing. Otherwise a new record goes to the front and
    // the file is saved.
    void addRecord(const QString& text, const std::optional<QString>& language, TranscriptionSource source,
                   const std::optional<QString>& fileName = std::nullopt);
    // Removes every record with this id; notifies and saves even when none matched.
    void deleteRecord(const QUuid& id);
    void deleteRecord(const TranscriptionRecord& record) { deleteRecord(record.id); }
    // Removes every record and also the damaged copies of the file kept aside at earlier starts
    // and what interrupted saves left, so no dictated text stays on disk.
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
    // A save failed (full disk, no permission): the file keeps its previous content and the
    // records in memory keep the change; the next successful save writes them. Carries the file
    // name ("history.json") for the message the user sees.
    void saveFailed(const QString& fileName);

private:
    void load();
    void removeStaleTemporaries();
    Result<void, QString> save();

    QList<TranscriptionRecord> m_records;
};
