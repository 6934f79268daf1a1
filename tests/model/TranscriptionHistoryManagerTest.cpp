/*
 * Runs the history store in temporary home folders and checks it from both ends, through its
 * methods and through the files it leaves. The store changes its records in memory at once and
 * writes history.json on another thread, so a check of the file first waits for savesSettled() or
 * lets the store go out of scope, which finishes the pending saves. A second store built on the
 * same folder shows what a restart would load. Damaged files, failing writes and killed processes
 * are brought about for real, some with the help of the program named by HISTORY_SAVER.
 */
#include "model/TranscriptionHistoryManager.h"
#include "model/UserSettings.h"
#include "base/AppPaths.h"
#include "base/Log.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QCoroTask>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A complete record with an upper-case id. Several rows damage a copy of it by replacing or
// inserting text, so a change here must keep the pieces they look for, such as "en" and 14:05:09Z.
const char* const goodA = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","text":"first","timestamp":"2025-03-01T14:05:09Z","language":"en","source":"microphone"})";
// The same members in another order, with a lower-case id, and an extra member whose nested array
// and quoted bracket would end the record too early for a reader that only looked for closing
// signs.
const char* const goodB = R"({"source":"file","timestamp":"2025-02-28T08:00:00Z","text":"second","id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","extra":[1,{"x":"]"}]})";

QStringList texts(const QList<TranscriptionRecord>& records)
{
    QStringList result;
    for (const TranscriptionRecord& record : records) result.append(record.text);
    return result;
}

QStringList asideFiles(const TempHome& home)
{
    return QDir(home.dataDirectory()).entryList({QStringLiteral("history.json.invalid-*")});
}

// Leftovers of writes that go to a temporary name first and are then renamed. Hidden files are
// asked for too, since QDir leaves out names with a leading dot by default.
QStringList temporaryFiles(const TempHome& home)
{
    return QDir(home.dataDirectory()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden);
}

TranscriptionRecord record(const QString& text, const QDateTime& timestamp, std::optional<QString> language,
                           TranscriptionSource source, std::optional<QString> fileName = std::nullopt)
{
    return TranscriptionRecord{QUuid::createUuid(), text, timestamp, std::move(language), source, std::move(fileName)};
}

}  // namespace

class TranscriptionHistoryManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Before ICU first reads the zone: the text export formats in the local time zone.
        qputenv("TZ", "UTC");
        // The text export's dates follow the default locale; this one gives the form
        // plainTextLayout() compares with, such as "Mar 1, 2025, 2:05 PM".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void addsTrimmedRecordsNewestFirst()
    {
        TempHome home;
        TranscriptionHistoryManager history;
        QSignalSpy changed(&history, &TranscriptionHistoryManager::recordsChanged);
        // Text that is blank after trimming makes no record, no signal and no file.
        history.addRecord(QStringLiteral(" \n\t "), QStringLiteral("en"), TranscriptionSource::Microphone);
        history.addRecord(QString(), std::nullopt, TranscriptionSource::File);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QFile::exists(TranscriptionHistoryManager::historyFileURL()));

        history.addRecord(QStringLiteral("  hello\n"), std::nullopt, TranscriptionSource::Microphone);
        history.addRecord(QStringLiteral("world"), QStringLiteral("en"), TranscriptionSource::File);
        // No event loop runs between the calls and this count, so addRecord() has to emit the
        // signal before it returns.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(texts(history.records()), (QStringList{"world", "hello"}));

        // The file is written on another thread; reading it before the saves have settled could
        // find an earlier state or no file.
        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        // unwrittenProbe() returns a function, and the second pair of brackets calls it: false
        // here after a good save, and true in failedSaveIsLoggedAndTheRecordKept().
        QVERIFY(!history.unwrittenProbe()());
        const QByteArray file = TestFiles::read(TranscriptionHistoryManager::historyFileURL());
        QVERIFY(!file.contains('\n'));
        const QJsonArray array = QJsonDocument::fromJson(file).array();
        QCOMPARE(array.size(), 2);
        QCOMPARE(array[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("world"));
        QCOMPARE(array[0].toObject().value(QStringLiteral("language")).toString(), QStringLiteral("en"));
        // A missing language leaves the member out and isn't written as null, though null is
        // accepted on loading.
        QVERIFY(!array[1].toObject().contains(QStringLiteral("language")));
        QCOMPARE(array[1].toObject().value(QStringLiteral("source")).toString(), QStringLiteral("microphone"));
        const QString id = array[1].toObject().value(QStringLiteral("id")).toString();
        // Ids are stored in upper case; QUuid reads either case, so the text is compared by itself
        // before it is parsed.
        QCOMPARE(id, id.toUpper());
        QCOMPARE(QUuid(id), history.records()[1].id);
    }

    void reloadKeepsWholeSeconds()
    {
        TempHome home;
        TranscriptionRecord added;
        {
            TranscriptionHistoryManager history;
            history.addRecord(QStringLiteral("hello"), QStringLiteral("ru"), TranscriptionSource::File, QStringLiteral("talk.m4a"));
            added = history.records().first();
        }
        const TranscriptionHistoryManager reloaded;
        QCOMPARE(reloaded.records().size(), 1);
        const TranscriptionRecord& loaded = reloaded.records().first();
        QCOMPARE(loaded.timestamp.time().msec(), 0);
        QCOMPARE(loaded.timestamp.toSecsSinceEpoch(), added.timestamp.toSecsSinceEpoch());
        // The file keeps whole seconds, so a record added at 14:05:09.730 comes back as
        // 14:05:09.000. The reloaded time is copied in, after its seconds were compared, so that
        // the comparison covers the other members.
        added.timestamp = loaded.timestamp;
        QVERIFY(loaded == added);
        QCOMPARE(loaded.fileName, std::optional<QString>(QStringLiteral("talk.m4a")));
    }

    // A dictation a quit cut short is kept as an incomplete record, dated when it was spoken; a
    // later start puts the whole text in that record: one record, its id, date and place kept, its
    // mark gone, on disk as in memory. A mark a file holds in another form than the one written
    // still counts (reading a whole text again costs time; taking a part for the whole loses it);
    // a file from before the mark reads every record as complete.
    void incompleteRecordIsCompletedInPlace_data()
    {
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<bool>("incomplete");
        QTest::newRow("as written") << QByteArray(R"("incomplete":true)") << true;
        QTest::newRow("another kind") << QByteArray(R"("incomplete":"yes")") << true;
        QTest::newRow("false") << QByteArray(R"("incomplete":false)") << false;
        QTest::newRow("none, as an older version wrote it") << QByteArray() << false;
    }
    void incompleteRecordIsCompletedInPlace()
    {
        QFETCH(QByteArray, mark);
        QFETCH(bool, incomplete);
        TempHome home;
        QByteArray marked(goodA);
        // Puts the mark before the closing brace, with the comma it needs: {...} becomes
        // {...,"incomplete":true}.
        if (!mark.isEmpty()) marked.insert(marked.size() - 1, ',' + mark);
        QVERIFY(TestFiles::write(TranscriptionHistoryManager::historyFileURL(), '[' + marked + ']'));
        // Later than the 1 March 2025 of goodA and earlier than now, and in whole seconds, so it
        // survives the file unchanged.
        const QDateTime spoken(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
        const QUuid id = QUuid::createUuid();
        {
            TranscriptionHistoryManager history;
            QCOMPARE(history.records().size(), 1);
            QCOMPARE(history.records().first().incomplete, incomplete);
            // Between the older record and the newer one, by when it was spoken.
            history.addRecord(QStringLiteral("newest"), std::nullopt, TranscriptionSource::Microphone);
            // Added last but dated 1 June 2025, so it goes below "newest" and above "first": the
            // place follows the time and not the order of the calls.
            history.addRecord(QStringLiteral(" the live part "), QStringLiteral("en"), TranscriptionSource::Microphone, std::nullopt,
                              spoken, id, true);
            QCOMPARE(texts(history.records()), (QStringList{"newest", "the live part", "first"}));
        }
        const QJsonArray stored = QJsonDocument::fromJson(TestFiles::read(TranscriptionHistoryManager::historyFileURL())).array();
        QCOMPARE(stored[1].toObject().value(QStringLiteral("incomplete")), QJsonValue(true));
        QVERIFY(!stored[0].toObject().contains(QStringLiteral("incomplete")));
        // A complete record is written without the member: the row that loads "incomplete":false
        // loses it when the file is rewritten, while the mark "yes" stays a mark.
        QCOMPARE(stored[2].toObject().contains(QStringLiteral("incomplete")), incomplete);

        TranscriptionHistoryManager history;
        QCOMPARE(history.records()[1].id, id);
        QVERIFY(history.records()[1].incomplete);
        QSignalSpy changed(&history, &TranscriptionHistoryManager::recordsChanged);
        // An unknown id and a blank text are both turned down: false is returned, nothing changes
        // and no signal goes out.
        QVERIFY(!history.completeRecord(QUuid::createUuid(), QStringLiteral("nobody's")));
        QVERIFY(!history.completeRecord(id, QStringLiteral("  ")));
        QCOMPARE(changed.count(), 0);
        QVERIFY(history.completeRecord(id, QStringLiteral(" the live part and the rest ")));
        QCOMPARE(changed.count(), 1);
        // This store is still alive when the next one reads the file, so the save has to be waited
        // for; above, the end of the scope did that.
        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        const TranscriptionHistoryManager reloaded;
        QCOMPARE(texts(reloaded.records()), (QStringList{"newest", "the live part and the rest", "first"}));
        const TranscriptionRecord completed = reloaded.records()[1];
        QCOMPARE(completed.id, id);
        QCOMPARE(completed.timestamp, spoken);
        QCOMPARE(completed.language, std::optional<QString>(QStringLiteral("en")));
        QVERIFY(!completed.incomplete);
    }

    void loadsWhatCanBeRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<bool>("keptAside");
        const QByteArray a(goodA), b(goodB);
        // Joins the elements into a JSON array by hand, so that an element may be invalid JSON.
        const auto list = [](std::initializer_list<QByteArray> elements) {
            QByteArrayList parts(elements);
            return "[" + parts.join(',') + "]";
        };
        const QByteArray noSource = R"({"id":"E1B7F2A4-3C55-4D0B-9A57-1D2B3C4D5E6F","text":"x","timestamp":"2025-03-01T14:05:09Z"})";
        QByteArray badSource = noSource;
        badSource.insert(badSource.size() - 1, R"(,"source":"keyboard")");
        const QByteArray badTimestamp = QByteArray(goodA).replace("2025-03-01T14:05:09Z", "yesterday");
        const QByteArray badId = QByteArray(goodA).replace("0F8FAD5B-D9CB-469F", "0F8FAD5B-D9CB-469G");
        const QByteArray nullLanguage = QByteArray(goodA).replace(R"("en")", "null");

        QTest::newRow("members in any order, extra members") << list({a, b}) << QStringList{"first", "second"} << false;
        QTest::newRow("null language") << list({nullLanguage}) << QStringList{"first"} << false;
        QTest::newRow("file name of another kind")
            << list({QByteArray(goodA).replace(R"("en")", R"("en","fileName":7)")}) << QStringList{"first"} << false;
        QTest::newRow("offset timestamp")
            << list({QByteArray(goodA).replace("14:05:09Z", "16:05:09+02:00")}) << QStringList{"first"} << false;
        QTest::newRow("empty array") << QByteArray(" [ ] ") << QStringList() << false;
        // From here on something can't be read: the readable records are loaded, and the whole
        // file is kept aside.
        QTest::newRow("record without source") << list({a, noSource, b}) << QStringList{"first", "second"} << true;
        QTest::newRow("unknown source") << list({badSource, a}) << QStringList{"first"} << true;
        QTest::newRow("bad timestamp") << list({b, badTimestamp}) << QStringList{"second"} << true;
        QTest::newRow("malformed id") << list({badId, b}) << QStringList{"second"} << true;
        // The reader must find its place again after an element that isn't JSON, to reach the
        // record behind it.
        QTest::newRow("broken element") << "[" + a + ",{\"id\":,}," + b + "]" << QStringList{"first", "second"} << true;
        // The cut keeps the opening bracket, all of a, the comma and the first 38 bytes of b, so
        // one whole record is left.
        QTest::newRow("truncated") << list({a, b}).left(a.size() + 40) << QStringList{"first"} << true;
        // The length is given because the text starts with a zero byte, which would otherwise end
        // it at once.
        QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9) << QStringList() << true;
        QTest::newRow("object") << QByteArray(goodA) << QStringList() << true;
    }

    void loadsWhatCanBeRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, loaded);
        QFETCH(bool, keptAside);
        TempHome home;
        const QString path = TranscriptionHistoryManager::historyFileURL();
        QVERIFY(TestFiles::write(path, content));

        // Started before the store, since the constructor loads the file and the name of the copy
        // it sets aside must be caught in the log.
        Log::Capture capture;
        const TranscriptionHistoryManager history;
        QCOMPARE(texts(history.records()), loaded);
        // After a damaged file the store saves what it could read, so the file may still be
        // changing.
        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);

        const QStringList aside = asideFiles(home);
        QCOMPARE(aside.size(), keptAside ? 1 : 0);
        if (!keptAside) {
            QCOMPARE(TestFiles::read(path), content);  // a good file is left as it is
            return;
        }
        QCOMPARE(TestFiles::read(home.dataDirectory() + QLatin1Char('/') + aside[0]), content);
        QVERIFY(capture.contains(aside[0]));
        QVERIFY(!capture.contains(home.path()));
        // The history file again holds exactly what was loaded.
        QCOMPARE(texts(TranscriptionHistoryManager().records()), loaded);
        // The rewritten file is whole, so the start just above made no second copy.
        QCOMPARE(asideFiles(home).size(), 1);
    }

    void deleteAndClearRewriteTheFile()
    {
        TempHome home;
        TranscriptionHistoryManager history;
        history.addRecord(QStringLiteral("one"), std::nullopt, TranscriptionSource::Microphone);
        history.addRecord(QStringLiteral("two"), std::nullopt, TranscriptionSource::Microphone);
        const QString path = TranscriptionHistoryManager::historyFileURL();
        QSignalSpy changed(&history, &TranscriptionHistoryManager::recordsChanged);

        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        // With the file gone, its return shows that deleting an unknown id still writes the
        // unchanged list, and still signals.
        QVERIFY(QFile::remove(path));
        history.deleteRecord(QUuid::createUuid());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(texts(history.records()), (QStringList{"two", "one"}));
        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        QVERIFY(QFile::exists(path));

        history.deleteRecord(history.records().last());
        QCOMPARE(texts(history.records()), QStringList{"two"});
        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        QCOMPARE(texts(TranscriptionHistoryManager().records()), QStringList{"two"});

        history.clearAll();
        // One signal each for the unknown id, the deletion and the clearing; the two additions
        // came before the spy.
        QCOMPARE(changed.count(), 3);
        QVERIFY(history.records().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        // Clearing leaves an empty array and doesn't remove the file.
        QCOMPARE(TestFiles::read(path), QByteArray("[]"));
    }

    // Saves are written on the store's thread, in the order of the changes, and none is lost when
    // the store goes right after them.
    void backgroundSavesKeepTheirOrderAndOutliveTheStore()
    {
        TempHome home;
        QElapsedTimer onGuiThread;
        qint64 longest = 0;
        {
            TranscriptionHistoryManager history;
            for (int i = 0; i < 20; ++i) {
                onGuiThread.start();
                history.addRecord(QStringLiteral("spoken %1").arg(i), std::nullopt, TranscriptionSource::Microphone);
                longest = std::max(longest, onGuiThread.elapsed());
                // At i = 9 there are ten records and the last is "spoken 0", the oldest; it goes,
                // and 20 additions less one leave 19, from "spoken 19" down to "spoken 1".
                if (i == 9) history.deleteRecord(history.records().last());  // after the nine before
            }
            QCOMPARE(history.records().size(), 19);
        }
        qInfo("longest GUI-thread time of a background save: %lld ms", qlonglong(longest));
        // The first store has ended with saves possibly still queued; its destructor must have
        // written them before this one reads.
        const QList<TranscriptionRecord> loaded = TranscriptionHistoryManager().records();
        QCOMPARE(loaded.size(), 19);
        QCOMPARE(loaded.first().text, QStringLiteral("spoken 19"));
        QCOMPARE(loaded.last().text, QStringLiteral("spoken 1"));
        QCOMPARE(temporaryFiles(home), QStringList());
    }

    // A save that fails is logged by file name, and the record stays in memory; the store's end
    // names the file as not written.
    void failedSaveIsLoggedAndTheRecordKept()
    {
        TempHome home;
        // Held in an optional so that the test can end the store while the capture still listens.
        std::optional<TranscriptionHistoryManager> history;
        history.emplace();
        // A folder where the file should be: the rename over it fails, even for root.
        const QString path = TranscriptionHistoryManager::historyFileURL();
        QVERIFY(QDir().mkpath(path + QStringLiteral("/occupied")));
        Log::Capture capture;
        history->addRecord(QStringLiteral("zebra quartz"), std::nullopt, TranscriptionSource::Microphone);
        QCOMPARE(texts(history->records()), QStringList{"zebra quartz"});
        QTRY_VERIFY2_WITH_TIMEOUT(capture.contains(QStringLiteral("com.parlanscribe.TranscriptionHistoryManager: Could not save history.json")),
                 qPrintable(capture.lines().join(u'\n')), 10000);
        QVERIFY(history->unwrittenProbe()());
        history.reset();
        QVERIFY(capture.contains(QStringLiteral("The last save failed; not written: history.json")));
        QVERIFY(!capture.contains(QStringLiteral("zebra")));
    }

    void damagedCopiesAreFewAndGoWithClearAll()
    {
        TempHome home;
        const QString path = TranscriptionHistoryManager::historyFileURL();
        // Five starts over a damaged file, each keeping one copy aside.
        for (int start = 0; start < 5; ++start) {
            // The second element lacks an id, a timestamp and a source, so each start finds a
            // damaged file again; the number tells the copies apart.
            QVERIFY(TestFiles::write(path, QByteArray("[") + goodA + ",{\"text\":\"secret " + QByteArray::number(start) + "\"}]"));
            TranscriptionHistoryManager history;
        }
        const QStringList kept = asideFiles(home);
        // Five copies were made and only three are left. QDir lists by name, so the last one is
        // the newest, from start 4.
        QCOMPARE(kept.size(), 3);
        QVERIFY(TestFiles::read(home.dataDirectory() + QLatin1Char('/') + kept.last()).contains("secret 4"));

        Log::Capture capture;
        // Start 4 rewrote the file without the damaged element, so this start adds no copy and
        // clearAll() finds exactly three.
        TranscriptionHistoryManager history;
        history.clearAll();
        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        QVERIFY(asideFiles(home).isEmpty());
        QCOMPARE(TestFiles::read(path), QByteArray("[]"));
        QVERIFY(capture.contains(QStringLiteral("Removed 3 damaged copies of history.json")));
    }

    void failedSaveKeepsTheFileAndSaysSo()
    {
        TempHome home;
        TranscriptionHistoryManager history;
        history.addRecord(QStringLiteral("first"), std::nullopt, TranscriptionSource::Microphone);
        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        const QString path = TranscriptionHistoryManager::historyFileURL();
        const QByteArray before = TestFiles::read(path);
        QSignalSpy failed(&history, &TranscriptionHistoryManager::saveFailed);
        Log::Capture capture;
        {
            // The disk fills up part way through the new content.
            FileSizeLimit limit(before.size() + 16);
            // The limit leaves 16 bytes more than the old file, and this record alone needs 4000.
            history.addRecord(QString(4000, QLatin1Char('x')), std::nullopt, TranscriptionSource::Microphone);
            // Waited for inside the block, since the limit ends with it and a later write would
            // succeed.
            QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        }
        QCOMPARE(TestFiles::read(path), before);
        // The writer's report may reach this thread after the saves have settled, so the count is
        // waited for with the event loop running.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QCOMPARE(failed[0][0].toString(), QStringLiteral("history.json"));
        QCOMPARE(failed[0][1].toString(), QString::fromLocal8Bit(std::strerror(EFBIG)));  // the system's reason, not a guess
        QVERIFY(capture.contains(QStringLiteral("Could not save history.json")));
        QCOMPARE(QDir(home.dataDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});

        // Memory kept the record; the next save that fits writes it.
        history.addRecord(QStringLiteral("third"), std::nullopt, TranscriptionSource::Microphone);
        QTRY_VERIFY_WITH_TIMEOUT(history.savesSettled(), 10000);
        // The whole list is written each time, so the record whose save failed reaches the disk
        // with this one.
        QCOMPARE(texts(TranscriptionHistoryManager().records()).size(), 3);
        QCOMPARE(failed.count(), 1);
    }

    void historyIsReadableByTheUserAlone()
    {
        TempHome home;
        // A set mask makes the modes predictable: a plain new file gets 0666 & ~022 = 0644, while
        // the history must be 0600 in spite of it.
        const mode_t previous = ::umask(022);
        {
            TranscriptionHistoryManager history;
            history.addRecord(QStringLiteral("private"), std::nullopt, TranscriptionSource::Microphone);
        }
        const QString exported = home.filePath(QStringLiteral("export.txt"));
        QVERIFY(QCoro::waitFor(TranscriptionHistoryManager().exportText(exported)));
        ::umask(previous);
        // Drops the file type bits. A failed stat leaves the zeroed struct, so a missing file
        // gives 0 and fails the comparison.
        const auto mode = [](const QString& path) {
            struct stat st {};
            ::stat(QFile::encodeName(path).constData(), &st);
            return st.st_mode & 07777;
        };
        QCOMPARE(mode(home.dataDirectory()), mode_t(0700));
        QCOMPARE(mode(TranscriptionHistoryManager::historyFileURL()), mode_t(0600));
        QCOMPARE(mode(exported), mode_t(0644));  // an export follows the umask: the user shares it
    }

    void jsonExportIsPrettyWithSortedKeys()
    {
        TempHome home;
        TranscriptionHistoryManager history;
        history.addRecord(QStringLiteral("old"), QStringLiteral("en"), TranscriptionSource::File);
        history.addRecord(QStringLiteral("new"), std::nullopt, TranscriptionSource::Microphone);
        const QString path = home.filePath(QStringLiteral("transcription-history.json"));
        Log::Capture capture;
        QVERIFY(QCoro::waitFor(history.exportJSON(path)).has_value());
        // An export logs the full path, unlike a save, which logs just the file's name.
        QVERIFY(capture.contains(QStringLiteral("Exported 2 records (JSON) to ") + path));

        const QByteArray text = TestFiles::read(path);
        QList<QByteArray> keys;
        // Reads the keys from the raw text, as parsing into a QJsonObject would lose their order.
        // In "id": "..." the closing quote is at 3, so mid(1, 2) gives id.
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith('"')) {
                QVERIFY(line.startsWith(' '));
                keys.append(trimmed.mid(1, trimmed.indexOf('"', 1) - 1));
            }
        }
        // Newest first: the first record has no language and gives four keys, the second gives
        // five, each group in alphabetical order.
        QCOMPARE(keys, (QList<QByteArray>{"id", "source", "text", "timestamp", "id", "language", "source", "text", "timestamp"}));
        const QJsonArray array = QJsonDocument::fromJson(text).array();
        QCOMPARE(array.size(), 2);
        QCOMPARE(array[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("new"));
    }

    void plainTextLayout()
    {
        const QList<TranscriptionRecord> records{
            record(QStringLiteral("Hello\nthere"), QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC), std::nullopt,
                   TranscriptionSource::Microphone),
            record(QStringLiteral("Second"), QDateTime(QDate(2024, 12, 31), QTime(23, 59), Qt::UTC), QStringLiteral("en"),
                   TranscriptionSource::File),
            // The file's name, as the window and the JSON export show it.
            record(QStringLiteral("Minutes"), QDateTime(QDate(2024, 12, 30), QTime(9, 0), Qt::UTC), QStringLiteral("ru"),
                   TranscriptionSource::File, QStringLiteral("meeting [final].m4a")),
        };
        QString text = TranscriptionHistoryManager::plainText(records);
        text.replace(QChar(0x202F), QLatin1Char(' '));  // ICU puts a narrow no-break space before AM/PM
        // Header, text and one blank line between records, with no line break at the end. No
        // language shows as auto, and a file name follows the brackets unchanged, even with
        // brackets of its own.
        QCOMPARE(text, QStringLiteral("[Mar 1, 2025, 2:05 PM] [auto] [mic]\nHello\nthere\n\n"
                                      "[Dec 31, 2024, 11:59 PM] [en] [file]\nSecond\n\n"
                                      "[Dec 30, 2024, 9:00 AM] [ru] [file] meeting [final].m4a\nMinutes"));
        QCOMPARE(TranscriptionHistoryManager::plainText({}), QString());
    }

    void textExportWritesUtf8AndLogsThePath()
    {
        TempHome home;
        TranscriptionHistoryManager history;
        const QString path = home.filePath(QStringLiteral("transcription-history.txt"));
        Log::Capture capture;
        QVERIFY(QCoro::waitFor(history.exportText(path)).has_value());
        // An empty history still makes a file, of zero bytes, and counts as a success.
        QVERIFY(QFile::exists(path));
        QCOMPARE(TestFiles::read(path), QByteArray());
        QVERIFY(capture.contains(QStringLiteral("com.parlanscribe.TranscriptionHistoryManager: Exported 0 records (TXT) to ") + path));

        history.addRecord(QStringLiteral("Привет, мир"), QStringLiteral("ru"), TranscriptionSource::Microphone);
        QVERIFY(QCoro::waitFor(history.exportText(path)).has_value());
        const QByteArray bytes = TestFiles::read(path);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        // Only the end is compared, since the header starts with the current time.
        QVERIFY(bytes.endsWith(QStringLiteral("[ru] [mic]\nПривет, мир").toUtf8()));
    }

    // What a process killed between naming and renaming a temporary file left holds dictated
    // text: the next start and Clear History remove it.
    void unfinishedSavesAreSwept_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("byClearAll");
        QTest::newRow("history at start") << "history.json" << false;
        QTest::newRow("settings at start") << "settings.json" << false;
        QTest::newRow("history by Clear History") << "history.json" << true;
    }
    void unfinishedSavesAreSwept()
    {
        QFETCH(QString, file);
        QFETCH(bool, byClearAll);
        TempHome home;
        std::optional<TranscriptionHistoryManager> running;
        // For Clear History the store has to be running before the leftover appears; a store
        // started later would sweep it away on its own.
        if (byClearAll) running.emplace();
        const QString stale = QDir(AppPaths::dataDirectory()).filePath(file + QStringLiteral(".tmp-0123456789abcdef"));
        QVERIFY(TestFiles::write(stale, "[{\"text\":\"dictated secret\"}]"));
        // In the other rows a start does the work: a store that ends at once, or loading the
        // settings, each for its own file.
        if (byClearAll) {
            running->clearAll();
            QTRY_VERIFY_WITH_TIMEOUT(running->savesSettled(), 10000);
        }
        else if (file == QLatin1String("history.json")) TranscriptionHistoryManager history;
        else (void)UserSettings::load();
        QCOMPARE(temporaryFiles(home), QStringList());
    }

    // A real process of ours killed with SIGKILL over and over while it saves: after the next
    // start no copy of the text is left under a temporary name, and the file is whole.
    void killedSavesLeaveNoTextBehind()
    {
        TempHome home;
        for (int kill = 0; kill < 30; ++kill) {
            QProcess saver;
            saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            saver.start(QStringLiteral(HISTORY_SAVER), {QStringLiteral("loop"), QStringLiteral("3000")});
            QVERIFY(saver.waitForStarted(30000));
            // Into a save: after a few whole ones, at a point that varies.
            int saved = 0;
            while (saved < 1 + kill % 4 && saver.waitForReadyRead(60000)) saved += int(saver.readAllStandardOutput().count("saved\n"));
            // Zero means the program ended or stalled before its first save, and the kill would
            // prove nothing.
            QVERIFY(saved > 0);
            ::kill(pid_t(saver.processId()), SIGKILL);
            // The killed process has to be gone before the next one opens the same file.
            QVERIFY(saver.waitForFinished(30000));
        }
        QProcess start;
        start.start(QStringLiteral(HISTORY_SAVER), {QStringLiteral("start")});
        QVERIFY(start.waitForFinished(60000));
        QCOMPARE(start.exitCode(), 0);
        // Each of the 30 rounds reported at least one save before the kill, so at least 30 records
        // must be there.
        QVERIFY(start.readAllStandardOutput().trimmed().toInt() >= 30);
        QCOMPARE(temporaryFiles(home), QStringList());
        // A copy set aside would mean that some start had found a broken history file.
        QCOMPARE(asideFiles(home), QStringList());
    }

    // Under `ulimit -f` a save that passes the limit fails like one on a full disk: the process
    // of ours says so and lives on, the old file stays and no temporary file is left. The child
    // gets the limit and the default SIGXFSZ action: only the program itself may ignore it.
    void fileSizeLimitFailsTheSaveInsteadOfEndingTheProcess()
    {
        TempHome home;
        QProcess first;
        first.start(QStringLiteral(HISTORY_SAVER), {QStringLiteral("once"), QStringLiteral("10")});
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        const QByteArray before = TestFiles::read(TranscriptionHistoryManager::historyFileURL());
        QVERIFY(!before.isEmpty());

        QProcess limited;
        // Runs in the child between fork and exec, so the test process keeps its own limits and
        // signal actions.
        limited.setChildProcessModifier([] {
            // 4096 bytes hold the first record of 10 characters but not one of 100000.
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
        });
        // The system's error text in English, whatever the desktop's language: glibc reads
        // LANGUAGE for its messages even under C.UTF-8.
        QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
        english.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        english.remove(QStringLiteral("LANGUAGE"));
        limited.setProcessEnvironment(english);
        limited.start(QStringLiteral(HISTORY_SAVER), {QStringLiteral("once"), QStringLiteral("100000")});
        QVERIFY(limited.waitForFinished(60000));
        // Death by SIGXFSZ would be reported as CrashExit; exit code 3 is the program's own word
        // for a failed save.
        QCOMPARE(limited.exitStatus(), QProcess::NormalExit);
        QCOMPARE(limited.exitCode(), 3);
        const QString errors = QString::fromUtf8(limited.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("Could not save history.json: history.json: File too large")), qPrintable(errors));
        QCOMPARE(TestFiles::read(TranscriptionHistoryManager::historyFileURL()), before);
        QCOMPARE(QDir(home.dataDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});
    }

    void failedExportsReportTheErrorAndLogNothing()
    {
        TempHome home;
        TranscriptionHistoryManager history;
        history.addRecord(QStringLiteral("x"), std::nullopt, TranscriptionSource::Microphone);
        // The folder doesn't exist and the export doesn't create it, so the file can't be written.
        const QString path = home.filePath(QStringLiteral("missing-folder/out.json"));
        Log::Capture capture;
        const Result<void, QString> json = QCoro::waitFor(history.exportJSON(path));
        const Result<void, QString> text = QCoro::waitFor(history.exportText(path));
        QVERIFY(!json && !json.error().isEmpty());
        QVERIFY(!text && !text.error().isEmpty());
        // The "Exported" line is logged for a success only.
        QVERIFY(!capture.contains(QStringLiteral("Exported")));
        QCOMPARE(history.records().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TranscriptionHistoryManagerTest)
#include "TranscriptionHistoryManagerTest.moc"
