#include "model/TranscriptionHistoryManager.h"

#include "model/JsonArraySplitter.h"
#include "model/StoredFile.h"
#include "base/AppPaths.h"
#include "base/RegularFile.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringList>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcTranscriptionHistoryManager, "com.parlanscribe.TranscriptionHistoryManager")

namespace {

QJsonArray toJsonArray(const QList<TranscriptionRecord>& records)
{
    QJsonArray array;
    for (const TranscriptionRecord& record : records) array.append(record.toJson());
    return array;
}

// Medium date and short time in the user's locale and time zone ("Mar 1, 2025, 2:05 PM"); Qt's
// QLocale knows only long and short forms, ICU has the medium one.
class DateTimeText final {
public:
    DateTimeText()
        : m_format(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                          icu::Locale(QLocale().name().toLatin1().constData())))
    {
    }

    QString operator()(const QDateTime& timestamp) const
    {
        if (!m_format) return QLocale().toString(timestamp.toLocalTime(), QLocale::ShortFormat);
        icu::UnicodeString text;
        m_format->format(static_cast<UDate>(timestamp.toMSecsSinceEpoch()), text);
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

private:
    std::unique_ptr<icu::DateFormat> m_format;
};

}  // namespace

TranscriptionHistoryManager::TranscriptionHistoryManager(QObject* parent) : TranscriptionHistoryManager(read(), parent) {}

TranscriptionHistoryManager::TranscriptionHistoryManager(Loaded loaded, QObject* parent)
    : QObject(parent), m_records(std::move(loaded.records))
{
    *m_asideCopies = loaded.asideCopies;
    // Make the file mirror the loaded records again; the original stays beside it. Nobody is
    // connected yet, so a failure here is logged only; the next change saves again.
    if (loaded.keptAside) save();
}

TranscriptionHistoryManager::~TranscriptionHistoryManager()
{
    // The writer drops what it has not begun: the last change must reach the disk first.
    if (m_lastSave && !m_lastSave->waitSettled(kWriterStopWait)) {
        // A folder that stopped answering: the save is left to its thread, never waited for.
        m_lastSave->giveUp();
        qCWarning(lcTranscriptionHistoryManager) << "The data folder did not answer in time; not written: history.json";
    } else if (m_progress->unwritten()) {
        qCWarning(lcTranscriptionHistoryManager) << "The last save failed; not written: history.json";
    }
}

QString TranscriptionHistoryManager::historyFileURL()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("history.json"));
}

TranscriptionHistoryManager::Loaded TranscriptionHistoryManager::read()
{
    const QString path = historyFileURL();
    // Looked for first: the file's close is the last the read asks of the folder.
    const bool earlierCopies = StoredFile::hasAsideCopies(path);
    Loaded loaded = readRecords(path);
    loaded.asideCopies = earlierCopies || loaded.keptAside;
    return loaded;
}

TranscriptionHistoryManager::Loaded TranscriptionHistoryManager::readRecords(const QString& path)
{
    removeStaleTemporaries();
    if (!QFile::exists(path)) return {};

    bool damaged = false;
    QList<QJsonValue> elements;
    // Anything but a regular file in its place (a FIFO would block the start) counts as unreadable.
    if (const Result<QByteArray, RegularFile::ReadError> read = RegularFile::read(path); !read) {
        damaged = true;
    } else {
        const QByteArray& bytes = *read;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            for (const QJsonValue value : document.array()) elements.append(value);
        } else if (const auto parts = JsonArraySplitter::split(bytes)) {
            // Not valid as a whole (cut off, or one element broken): recover element by element.
            damaged = true;
            for (const QByteArray& part : parts->elements) {
                const QJsonDocument element = QJsonDocument::fromJson(part);
                elements.append(element.isObject() ? QJsonValue(element.object()) : QJsonValue());
            }
        } else {
            damaged = true;
        }
    }

    QList<TranscriptionRecord> records;
    for (const QJsonValue& element : elements) {
        if (std::optional<TranscriptionRecord> record = TranscriptionRecord::fromJson(element))
            records.append(std::move(*record));
    }
    const qsizetype skipped = elements.size() - records.size();
    Loaded loaded{std::move(records)};
    if (!damaged && skipped == 0) return loaded;

    // The next save would replace the file with only what could be read: keep the original first.
    const std::optional<QString> kept = StoredFile::keepAside(path);
    if (!kept) {
        qCWarning(lcTranscriptionHistoryManager).noquote()
            << QStringLiteral("history.json is damaged and could not be kept aside; loaded %1 records").arg(loaded.records.size());
        return loaded;
    }
    qCWarning(lcTranscriptionHistoryManager).noquote()
        << QStringLiteral("history.json is damaged: loaded %1 records, skipped %2; kept the file as %3")
               .arg(loaded.records.size())
               .arg(skipped)
               .arg(*kept);
    loaded.keptAside = true;
    return loaded;
}

void TranscriptionHistoryManager::save(bool clearing)
{
    const std::uint64_t number = ++m_progress->submitted;
    // Encoded on the writer's thread as well: the list is shared with it, not copied, and the
    // next change here detaches from it. The path too is made there: it creates the folder.
    SaveSubmission submission = m_writer.submit([records = m_records, clearing, number, progress = m_progress,
                                                 asideCopies = m_asideCopies] {
        const QString path = historyFileURL();
        const QByteArray bytes = QJsonDocument(toJsonArray(records)).toJson(QJsonDocument::Compact);
        Result<void, QString> written = StoredFile::writeAtomically(path, bytes, AtomicFile::Access::Private);
        if (written) progress->written = number;
        if (clearing) {
            if (const int removed = StoredFile::removeAsideCopies(path))
                qCInfo(lcTranscriptionHistoryManager).noquote() << QStringLiteral("Removed %1 damaged copies of history.json").arg(removed);
            *asideCopies = StoredFile::hasAsideCopies(path);
            removeStaleTemporaries();
        }
        return written;
    });
    // Saves run in order, after those already under way, so the file ends with this content.
    m_lastSave = submission;
    [](QPointer<TranscriptionHistoryManager> self, SaveSubmission submission, bool clearing) -> QCoro::Task<> {
        co_await submission.settled();
        if (!self) co_return;
        if (const std::optional<Result<void, QString>> written = submission.take()) self->reportSave(*written);
        if (clearing) emit self->asideCopiesChanged();
    }(QPointer(this), submission, clearing);
}

void TranscriptionHistoryManager::reportSave(const Result<void, QString>& written)
{
    if (written) return;
    qCWarning(lcTranscriptionHistoryManager).noquote() << "Could not save history.json:" << written.error();
    emit saveFailed(QStringLiteral("history.json"), StoredFile::reasonOf(written.error()));
}

bool TranscriptionHistoryManager::savesSettled() const
{
    return !m_lastSave || m_lastSave->settled().isFinished();
}

std::function<bool()> TranscriptionHistoryManager::unwrittenProbe() const
{
    return [progress = m_progress] { return progress->unwritten(); };
}

QCoro::Task<bool> TranscriptionHistoryManager::waitForSaves(std::chrono::milliseconds bound)
{
    QPointer self(this);
    QElapsedTimer waited;
    waited.start();
    while (self && !savesSettled()) {
        if (waited.elapsed() >= bound.count()) co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
    co_return true;
}

QCoro::Task<bool> TranscriptionHistoryManager::waitUntilWritten(std::chrono::milliseconds bound)
{
    QPointer self(this);
    const std::shared_ptr<SaveProgress> progress = m_progress;
    const std::uint64_t change = progress->submitted;
    QElapsedTimer waited;
    waited.start();
    while (progress->written < change) {
        if (!self || self->savesSettled() || waited.elapsed() >= bound.count()) co_return progress->written >= change;
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
    co_return true;
}

void TranscriptionHistoryManager::addRecord(const QString& text, const std::optional<QString>& language,
                                            TranscriptionSource source, const std::optional<QString>& fileName,
                                            const std::optional<QDateTime>& spokenAt, const QUuid& id, bool incomplete)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    TranscriptionRecord record{id.isNull() ? QUuid::createUuid() : id, trimmed,
                               spokenAt.value_or(QDateTime::currentDateTimeUtc()), language, source, fileName, incomplete};
    // Newest first.
    const auto at = !spokenAt ? m_records.begin()
                              : std::find_if(m_records.begin(), m_records.end(),
                                             [&](const TranscriptionRecord& r) { return r.timestamp <= record.timestamp; });
    m_records.insert(at, std::move(record));
    emit recordsChanged();
    save();
}

bool TranscriptionHistoryManager::completeRecord(const QUuid& id, const QString& text)
{
    const QString trimmed = text.trimmed();
    const auto record = std::find_if(m_records.begin(), m_records.end(), [&](const TranscriptionRecord& r) { return r.id == id; });
    if (trimmed.isEmpty() || record == m_records.end()) return false;
    record->text = trimmed;
    record->incomplete = false;
    emit recordsChanged();
    save();
    return true;
}

void TranscriptionHistoryManager::deleteRecord(const QUuid& id)
{
    m_records.removeIf([&](const TranscriptionRecord& record) { return record.id == id; });
    emit recordsChanged();
    save();
}

void TranscriptionHistoryManager::clearAll()
{
    const bool wasEmpty = m_records.isEmpty();
    m_records.clear();
    *m_asideCopies = false;  // until the clearing finds one it could not remove
    if (!wasEmpty) emit recordsChanged();
    save(true);
}

void TranscriptionHistoryManager::removeStaleTemporaries()
{
    // Left by a process killed while it saved: they hold dictated text.
    if (const int removed = StoredFile::removeStaleTemporaries(historyFileURL()))
        qCInfo(lcTranscriptionHistoryManager).noquote() << QStringLiteral("Removed %1 unfinished copies of history.json").arg(removed);
}

QCoro::Task<Result<void, QString>> TranscriptionHistoryManager::exportJSON(QString path)
{
    return writeExport([records = m_records, path] {
        // QJsonObject keeps its keys sorted, so the members come as id, language, source, text, timestamp.
        const QByteArray bytes = QJsonDocument(toJsonArray(records)).toJson(QJsonDocument::Indented);
        Result<void, QString> written = StoredFile::writeAtomically(path, bytes, AtomicFile::Access::Shared);
        if (written)
            qCInfo(lcTranscriptionHistoryManager).noquote() << QStringLiteral("Exported %1 records (JSON) to %2").arg(records.size()).arg(path);
        return written;
    });
}

QCoro::Task<Result<void, QString>> TranscriptionHistoryManager::exportText(QString path)
{
    return writeExport([records = m_records, path] {
        Result<void, QString> written = StoredFile::writeAtomically(path, plainText(records).toUtf8(), AtomicFile::Access::Shared);
        if (written)
            qCInfo(lcTranscriptionHistoryManager).noquote() << QStringLiteral("Exported %1 records (TXT) to %2").arg(records.size()).arg(path);
        return written;
    });
}

QCoro::Task<Result<void, QString>> TranscriptionHistoryManager::writeExport(std::function<Result<void, QString>()> write)
{
    // Named: the GCC 12 coroutine rule. Nothing of the store is used after the wait: it may be
    // gone by then, which gives the export up.
    auto writing = m_exports.run(std::move(write));
    std::optional<Result<void, QString>> written = co_await std::move(writing);
    if (!written) co_return unexpected(QStringLiteral("the export was given up at the quit"));
    co_return std::move(*written);
}

QString TranscriptionHistoryManager::plainText(const QList<TranscriptionRecord>& records)
{
    const DateTimeText dateText;
    QStringList blocks;
    blocks.reserve(records.size());
    for (const TranscriptionRecord& record : records) {
        // A file's name follows its label, outside the brackets: names may hold brackets.
        const QString fileName = record.fileName ? QLatin1Char(' ') + *record.fileName : QString();
        blocks.append(QStringLiteral("[%1] [%2] [%3]%4\n%5")
                          .arg(dateText(record.timestamp), record.language.value_or(QStringLiteral("auto")),
                               exportLabel(record.source), fileName, record.text));
    }
    return blocks.join(QStringLiteral("\n\n"));
}
