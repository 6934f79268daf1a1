#include "base/CancelFlag.h"
#include "base/ComputeThreads.h"
#include "base/AppPaths.h"
#include "base/AtomicFile.h"
#include "base/RegularFileOpen.h"
#include "base/Result.h"
#include "base/SerialExecutor.h"
#include "base/AbandonableExecutor.h"
#include "base/LeftoverSweep.h"
#include "base/TemporaryRecord.h"
#include "base/TextCounts.h"
#include "base/EnglishMessages.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "support/DesktopLanguage.h"
#include "support/StandardErrorCapture.h"
#include "support/TestFiles.h"
#include "support/WithoutRootsFileRights.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcBaseTest, "com.parlanscribe.BaseTest")

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

AtomicFile::TemporaryRecord::Sweep sweepNow(AtomicFile::TemporaryRecord& record)
{
    const std::atomic<bool> stop{false};
    return record.sweep([](const std::string& entry) { return AtomicFile::TemporaryRecord::check(entry); }, stop);
}

// In a process of its own that is then killed: one save to `folder` completes, and an export to
// it is under way through a named temporary, written down in `record`; with `finished`, killed
// after the export's last write was written down, just before its rename.
bool leaveTemporaryOfAKilledExport(const std::string& record, const QString& folder, bool finished = false)
{
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        AtomicFile::forceNamedTemporaries(true);
        const AtomicFile::TemporaryRecord temporaries(record);
        const bool saved = AtomicFile::write((folder + "/saved.txt").toStdString(), "kept", AtomicFile::Access::Shared).has_value();
        auto pending = AtomicFile::Pending::create((folder + "/out.m4a").toStdString(), AtomicFile::Access::Shared);
        bool ok = temporaries.isKept() && saved && pending && pending->append(std::string(1 << 20, 's'));
        if (ok && finished) {
            const QString real = QFileInfo(folder).canonicalFilePath() + '/' + QString::fromStdString(pending->path().filename().string());
            AtomicFile::record::finished(real.toStdString(), pending->descriptor());
        }
        (void)!::write(ready[1], ok ? "1" : "0", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    const ssize_t got = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    int status = 0;
    const bool killed = ::kill(child, SIGKILL) == 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status);
    return killed && got == 1 && answer == '1';
}

// A record entry naming `path` with the identity of another file, made at `other`.
QByteArray entryWithIdentityOf(const QByteArray& path, const QByteArray& other, const QTemporaryDir&)
{
    QFile made(QString::fromLocal8Bit(other));
    if (!made.open(QIODevice::WriteOnly)) return {};
    made.close();
    struct stat info {};
    if (::stat(other.constData(), &info) != 0) return {};
    return "1 " + QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) + " -1 0 "
           + QByteArray::number(qint64(info.st_ctim.tv_sec)) + " 0 0 " + path + '\0';
}

}  // namespace

class BaseTest : public QObject {
    Q_OBJECT
private slots:
    void resultCarriesValueOrError()
    {
        Result<int, QString> ok = 3;
        Result<int, QString> failed = unexpected(QStringLiteral("broken"));
        QVERIFY(ok && *ok == 3);
        QVERIFY(!failed.has_value());
        QCOMPARE(failed.error(), QStringLiteral("broken"));
        QCOMPARE(failed.value_or(7), 7);
        Result<void, QString> done;
        QVERIFY(done.has_value());
        Result<void, QString> voidFailed = unexpected(QStringLiteral("x"));
        QVERIFY(!voidFailed);
    }

    void captureSeesLinesAndRedactionHidesText()
    {
        Log::Capture capture;
        qCInfo(lcBaseTest) << "Pasted" << Log::redacted(QStringLiteral("secret words")).toUtf8().constData();
        QVERIFY(capture.contains(QStringLiteral("com.parlanscribe.BaseTest: Pasted <12 characters>")));
        QVERIFY(!capture.contains(QStringLiteral("secret")));
    }

    // Another program's output passed on as one message: each of its lines names the category
    // on the standard error, which is read line by line.
    void everyLineOfAMessageCarriesItsCategory()
    {
        qputenv("PARLANSCRIBE_LOG_STDERR", "1");  // not the journal, even where it runs
        Log::install();
        QByteArray written;
        {
            const StandardErrorCapture standardError;
            qCInfo(lcBaseTest).noquote() << "llama-server: first line\nsecond line\n\nthird line\n";
            written = standardError.text();
        }
        QCOMPARE(written, QByteArray("info com.parlanscribe.BaseTest: llama-server: first line\n"
                                     "info com.parlanscribe.BaseTest: second line\n"
                                     "info com.parlanscribe.BaseTest: third line\n"));
    }

    void missingTextShowsItsKey()
    {
        L10n::install(QLocale(QLocale::English));
        QCOMPARE(L10n::text("no.such.key"), QStringLiteral("no.such.key"));
    }

    void localeFallsBackToEnglishText()
    {
        L10n::install(QLocale(QLocale::Russian));
        QCOMPARE(L10n::text("common.ok"), QStringLiteral("ОК"));
        L10n::install(QLocale(QLocale::German));  // no German catalogue: English
        QCOMPARE(L10n::text("common.ok"), QStringLiteral("OK"));
        L10n::install(QLocale(QLocale::English));
    }

    // Log lines are English on a Russian desktop; the screen keeps Russian.
    void logTextIsEnglishWhateverTheLocale()
    {
        struct OkError {
            QString errorDescription() const { return L10n::text("common.ok"); }
        };
        L10n::install(QLocale(QLocale::Russian));
        QCOMPARE(L10n::logText(OkError{}), QStringLiteral("OK"));
        QCOMPARE(OkError{}.errorDescription(), QStringLiteral("ОК"));
        {
            const L10n::EnglishScope english;
            QCOMPARE(L10n::text("no.such.key"), QStringLiteral("no.such.key"));
        }
        L10n::install(QLocale(QLocale::English));
    }

    // The C library's reasons follow the desktop's language (Russian here, compiled for the test);
    // error details and log lines keep them English, and a detail shown on screen reads Russian.
    void systemReasonsStayEnglishForTheLog()
    {
        const DesktopLanguage desktop("ru");
        if (!desktop.active()) QSKIP("no Russian locale could be compiled (localedef, package locales)");
        const QString full = QStringLiteral("No space left on device");
        const QString russian = QString::fromLocal8Bit(std::strerror(ENOSPC));
        QVERIFY2(russian.contains(QRegularExpression(QStringLiteral("\\p{Cyrillic}"))), qPrintable(russian));

        QCOMPARE(QString::fromStdString(englishErrorText(ENOSPC)), full);
        {
            const EnglishMessages english;  // libraries asked here answer in English
            QCOMPARE(QString::fromLocal8Bit(std::strerror(ENOSPC)), full);
        }
        QCOMPARE(L10n::systemErrorText(ENOSPC), russian);
        QCOMPARE(L10n::localisedSystemTexts(QStringLiteral("history.json: ") + full), QStringLiteral("history.json: ") + russian);
        // The longer text wins: "No such device" is not the start of "No such device or address".
        QCOMPARE(L10n::localisedSystemTexts(QString::fromStdString(englishErrorText(ENXIO))), QString::fromLocal8Bit(std::strerror(ENXIO)));
        QCOMPARE(L10n::dataSize(589'824), QStringLiteral("589,8 кБ"));
        {
            const L10n::EnglishScope english;
            QCOMPARE(L10n::systemErrorText(ENOSPC), full);
            QCOMPARE(L10n::localisedSystemTexts(QStringLiteral("history.json: ") + full), QStringLiteral("history.json: ") + full);
            QCOMPARE(L10n::dataSize(589'824), QStringLiteral("589.8 kB"));
        }
    }

    void serialExecutorRunsJobsInOrderOffTheCallingThread()
    {
        SerialExecutor executor;
        std::vector<int> order;
        std::atomic<int> running{0}, maxRunning{0};
        QThread* caller = QThread::currentThread();
        auto job = [&](int i) {
            return [&, i] {
                int now = ++running;
                maxRunning = std::max(maxRunning.load(), now);
                QThread::msleep(5);
                order.push_back(i);
                --running;
                return QThread::currentThread() != caller;
            };
        };
        auto first = executor.run(job(1));
        auto second = executor.run(job(2));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        executor.runSync(job(3));
        QCOMPARE(order, (std::vector<int>{1, 2, 3}));
        QCOMPARE(maxRunning.load(), 1);
    }

    // A blocking call waits for the job that is running: an owner that is going away relies on it
    // to know that nothing of its own still runs on the worker. A bounded wait gives up on it, and
    // the job counts as running (what main asks at the end) until it returns.
    void serialExecutorRunSyncWaitsItsTurn()
    {
        SerialExecutor executor;
        std::atomic<bool> release = false, firstDone = false, started = false;
        auto first = executor.run([&] {
            started = true;
            while (!release) QThread::msleep(1);
            firstDone = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(started.load(), 5000);
        QCOMPARE(SerialExecutor::runningJobs(), 1);
        QVERIFY(!executor.waitForIdle(std::chrono::milliseconds(20)));
        QVERIFY(!firstDone);
        std::thread releaser([&] {
            QThread::msleep(50);
            release = true;
        });
        QThread* caller = QThread::currentThread();
        const auto [afterFirst, onWorker] = executor.runSync(
            [&] { return std::pair(firstDone.load(), QThread::currentThread() != caller); });
        release = true;
        releaser.join();
        QCoro::waitFor(std::move(first));
        QVERIFY(afterFirst);
        QVERIFY(onWorker);
        QVERIFY(executor.waitForIdle(std::chrono::seconds(10)));
        QCOMPARE(SerialExecutor::runningJobs(), 0);
    }

    // A job that never returns by itself: given up, it settles at once with none and the jobs
    // after it run on a fresh thread; destruction leaves such a job behind after its short wait,
    // and drops the queue.
    void abandonableExecutorLeavesAStuckJobBehind()
    {
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto blocking = [release](int value) {
            return [release, value] {
                while (!*release) QThread::msleep(1);
                return value;
            };
        };
        auto executor = std::make_unique<AbandonableExecutor>(std::chrono::milliseconds(100));
        auto stuck = executor->submit(blocking(1));
        auto next = executor->submit([] { return 2; });
        stuck.started().waitForFinished();
        stuck.giveUp();
        stuck.settled().waitForFinished();
        QCOMPARE(stuck.take(), std::nullopt);
        next.settled().waitForFinished();
        QCOMPARE(next.take(), std::optional(2));

        auto running = executor->submit(blocking(3));
        auto queued = executor->submit([] { return 4; });
        running.started().waitForFinished();
        executor.reset();
        QVERIFY(running.settled().isFinished());
        QVERIFY(queued.settled().isFinished());
        QCOMPARE(running.take(), std::nullopt);
        QCOMPARE(queued.take(), std::nullopt);
        *release = true;
    }

    // At its cap of abandoned jobs no fresh thread starts: the queue waits until one of them
    // comes back, and then goes on.
    void abandonableExecutorCapsItsAbandonedJobs()
    {
        auto release = std::make_shared<std::atomic<bool>>(false);
        AbandonableExecutor executor(std::chrono::milliseconds(100), 2);
        for (int i = 0; i < 2; ++i) {
            auto stuck = executor.submit([release] {
                while (!*release) QThread::msleep(1);
                return 0;
            });
            stuck.started().waitForFinished();
            stuck.giveUp();
        }
        QCOMPARE(executor.abandonedCount(), std::size_t{2});
        QVERIFY(executor.isSaturated());
        auto waiting = executor.submit([] { return 5; });
        QThread::msleep(100);
        QVERIFY(!waiting.started().isFinished());
        *release = true;
        waiting.settled().waitForFinished();
        QCOMPARE(waiting.take(), std::optional(5));
        QTRY_COMPARE(executor.abandonedCount(), std::size_t{0});
        QVERIFY(!executor.isSaturated());
    }

    // The engines' share follows the cores this process may use (taskset), leaving two, never none.
    void computeThreadsLeaveTwoCores_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("threads");
        QTest::newRow("one core") << 1 << 1;
        QTest::newRow("three cores") << 3 << 1;
        QTest::newRow("four cores") << 4 << 2;
    }

    void computeThreadsLeaveTwoCores()
    {
        QFETCH(int, cores);
        QFETCH(int, threads);
        QCOMPARE(computeThreadsFor(cores), threads);
        cpu_set_t all;
        QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
        if (CPU_COUNT(&all) < cores) QSKIP("this machine has fewer cores");
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        QCOMPARE(sched_setaffinity(0, sizeof pinned, &pinned), 0);
        const int underPin = computeThreads();
        QCOMPARE(sched_setaffinity(0, sizeof all, &all), 0);
        QCOMPARE(underPin, threads);
    }

    // A private file is the user's alone whatever was there; an export that replaces a file keeps
    // the permissions the user gave it, and a new one follows the umask.
    // Blanks alone part words; characters are what the user sees as one.
    void textCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("words");
        QTest::addColumn<qsizetype>("characters");
        QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(0);
        QTest::newRow("oneLetterWords") << "a b" << qsizetype(2) << qsizetype(3);
        QTest::newRow("blanksAround") << "one  two " << qsizetype(2) << qsizetype(9);
        QTest::newRow("blanksOnly") << "   " << qsizetype(0) << qsizetype(3);
        QTest::newRow("twoBlanks") << "a  b" << qsizetype(2) << qsizetype(4);
        QTest::newRow("lineBreakJoins") << "one\ntwo" << qsizetype(1) << qsizetype(7);
        QTest::newRow("lineBreakThenBlank") << "one\ntwo three" << qsizetype(2) << qsizetype(13);
        QTest::newRow("tabJoins") << "a\tb" << qsizetype(1) << qsizetype(3);
        QTest::newRow("graphemes") << QString::fromUtf8("e\u0301 👍🏽") << qsizetype(2) << qsizetype(3);
    }
    void textCounts()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, words);
        QFETCH(qsizetype, characters);
        QCOMPARE(wordCount(text), words);
        QCOMPARE(characterCount(text), characters);
    }

    void atomicWriteModes_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("existing");  // -1: no file yet
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("expected");
        QTest::newRow("export over 0640") << true << 0640 << 022 << 0640;
        QTest::newRow("export over 0600") << true << 0600 << 022 << 0600;
        QTest::newRow("export over 0664") << true << 0664 << 077 << 0664;
        QTest::newRow("new export") << true << -1 << 027 << 0640;
        QTest::newRow("private over 0644") << false << 0644 << 022 << 0600;
        QTest::newRow("new private") << false << -1 << 0 << 0600;
    }
    void atomicWriteModes()
    {
        QFETCH(bool, shared);
        QFETCH(int, existing);
        QFETCH(int, mask);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        if (existing >= 0) {
            QVERIFY(AtomicFile::write(path.toStdString(), "old", AtomicFile::Access::Private));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existing)), 0);
        }
        const mode_t previous = ::umask(mode_t(mask));
        const auto written = AtomicFile::write(path.toStdString(), "new", shared ? AtomicFile::Access::Shared : AtomicFile::Access::Private);
        ::umask(previous);
        QVERIFY2(written, written ? "" : written.error().c_str());
        QCOMPARE(contentOf(path), QByteArray("new"));
        QCOMPARE(int(modeOf(path)), expected);
        QCOMPARE(entriesOf(dir), QStringList{"out.txt"});
    }

    // Every file the program makes for itself (a lock, the record of temporaries, a save's
    // temporary with a name or without) is the user's alone whatever the umask, and the user can
    // write to it again: a writer that reopens a save's temporary by its path (espeak-ng's
    // /dev/stdout) included.
    void ownFilesAreTheUsersAloneWhateverTheUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 277") << 0277;
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 022") << 022;
    }
    void ownFilesAreTheUsersAloneWhateverTheUmask()
    {
        QFETCH(int, mask);
        QTemporaryDir dir;
        const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
        const WithoutRootsFileRights rights;
        const mode_t previous = ::umask(mode_t(mask));
        const auto restore = qScopeGuard([previous] {
            ::umask(previous);
            AtomicFile::forceNamedTemporaries(false);
        });
        QVERIFY(RegularFile::openPrivate(path("lock").toStdString(), O_RDWR | O_CREAT));
        const AtomicFile::TemporaryRecord record(path("pending-temporaries").toStdString());
        QVERIFY(record.isKept());
        for (const bool named : {false, true}) {
            AtomicFile::forceNamedTemporaries(named);
            const QString destination = path(named ? "named.json" : "unnamed.json");
            auto pending = AtomicFile::Pending::create(destination.toStdString(), AtomicFile::Access::Private);
            QVERIFY2(pending, pending ? "" : pending.error().c_str());
            const QString temporary = QString::fromStdString(pending->path().string());
            QCOMPARE(modeOf(temporary), mode_t(0600));
            QFile other(temporary);
            QVERIFY2(other.open(QIODevice::WriteOnly), qPrintable(other.errorString()));
            QCOMPARE(other.write("written by another writer"), qint64(25));
            other.close();
            QVERIFY(pending->commit());
            QCOMPARE(contentOf(destination), QByteArray("written by another writer"));
        }
        for (const char* name : {"lock", "pending-temporaries", "unnamed.json", "named.json"})
            QVERIFY2(modeOf(path(name)) == 0600, qPrintable(QStringLiteral("%1: %2").arg(name).arg(modeOf(path(name)), 0, 8)));
    }

    // A file of the program's own whose mode keeps its owner out (made by an earlier start under
    // an odd umask) is given back when it is next opened; so is one others may read. A link in its
    // place, another user's file and a file with a second name are left as they are. A record of
    // temporaries so mended keeps its entries.
    void ownFileThatKeepsItsOwnerOutIsMended_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("error");  // of the open; 0: it opens
        QTest::addColumn<int>("after");  // the mode then
        QTest::newRow("read-only") << "file" << 0400 << 0 << 0600;
        QTest::newRow("without rights") << "file" << 0 << 0 << 0600;
        QTest::newRow("write-only") << "file" << 0200 << 0 << 0600;
        QTest::newRow("open to others") << "file" << 0644 << 0 << 0600;
        QTest::newRow("a link to a read-only file") << "link" << 0400 << ELOOP << 0400;
        QTest::newRow("another user's, read-only") << "others" << 0400 << EACCES << 0400;
        QTest::newRow("with a second name, read-only") << "second name" << 0400 << EACCES << 0400;
    }
    void ownFileThatKeepsItsOwnerOutIsMended()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(int, error);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("pending-temporaries"));
        const QString file = kind == QLatin1String("link") ? dir.filePath(QStringLiteral("target")) : record;
        // An entry of an earlier run, for a temporary that is gone by now.
        const QByteArray entry = "1 1 2 -1 0 3 0 0 " + QFile::encodeName(dir.filePath(QStringLiteral("out.m4a.tmp-0123456789abcdef"))) + '\0';
        QVERIFY(TestFiles::write(file, entry));
        if (kind == QLatin1String("link")) QVERIFY(QFile::link(file, record));
        if (kind == QLatin1String("second name")) QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath(QStringLiteral("again"))).constData()) == 0);
        if (kind == QLatin1String("others")) {
            const passwd* nobody = ::getpwnam("nobody");
            QVERIFY(::chown(QFile::encodeName(file).constData(), nobody ? nobody->pw_uid : 65534, nobody ? nobody->pw_gid : 65534) == 0);
        }
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(mode)) == 0);

        {
            const WithoutRootsFileRights rights;
            const Result<FileDescriptor, RegularFile::OpenError> lock = RegularFile::openPrivate(record.toStdString(), O_RDWR | O_CREAT);
            QCOMPARE(lock ? 0 : lock.error().error, error);
            QCOMPARE(int(modeOf(file)), after);
            if (error == 0) {
                const AtomicFile::TemporaryRecord temporaries(record.toStdString());
                QVERIFY2(temporaries.isKept() && temporaries.setAsideReason().empty(), temporaries.setAsideReason().c_str());
                QCOMPARE(temporaries.entriesToSweep(), std::size_t(1));
            }
        }
        QCOMPARE(contentOf(file), entry);
    }

    // What stands in a file's place is looked at before anything waits on it: a FIFO (with or
    // without a writer) or a device is refused at once, a link only where links are refused. An
    // export over a FIFO replaces it without opening it.
    void regularFilesOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("refuseLinks");
        QTest::addColumn<int>("expected");  // errno, 0 for "not a regular file", -1 for read
        QTest::newRow("file") << "file" << true << -1;
        QTest::newRow("fifo") << "fifo" << false << 0;
        QTest::newRow("fifo with a writer") << "fifo+writer" << false << 0;
        QTest::newRow("device") << "device" << false << 0;
        QTest::newRow("folder") << "folder" << false << EISDIR;
        QTest::newRow("missing") << "missing" << false << ENOENT;
        QTest::newRow("link, followed") << "link" << false << -1;
        QTest::newRow("link, refused") << "link" << true << ELOOP;
    }
    void regularFilesOnly()
    {
        QFETCH(QString, kind);
        QFETCH(bool, refuseLinks);
        QFETCH(int, expected);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("entry"));
        const QString file = dir.filePath(QStringLiteral("file"));
        QVERIFY(AtomicFile::write(file.toStdString(), "content", AtomicFile::Access::Private));
        int writer = -1;
        const auto closeWriter = qScopeGuard([&] { if (writer >= 0) ::close(writer); });
        if (kind == QLatin1String("file")) path = file;
        if (kind == QLatin1String("link")) QVERIFY(QFile::link(file, path));
        if (kind == QLatin1String("device")) path = QStringLiteral("/dev/zero");
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkpath(path));
        if (kind.startsWith(QLatin1String("fifo"))) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == QLatin1String("fifo+writer")) QVERIFY((writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC)) >= 0);

        const auto links = refuseLinks ? RegularFile::Links::Refuse : RegularFile::Links::Follow;
        const Result<std::string, RegularFile::OpenError> read = RegularFile::readAll(path.toStdString(), links);
        QCOMPARE(read ? -1 : read.error().error, expected);
        if (read) QCOMPARE(*read, std::string("content"));
        const Result<FileDescriptor, RegularFile::OpenError> written = RegularFile::open(path.toStdString(), O_RDWR | O_CREAT, links);
        QCOMPARE(written ? -1 : written.error().error, kind == QLatin1String("missing") ? -1 : expected);

        if (kind.startsWith(QLatin1String("fifo"))) {
            QVERIFY(AtomicFile::write(path.toStdString(), "exported", AtomicFile::Access::Shared));
            QCOMPARE(contentOf(path), QByteArray("exported"));
        }
    }

    // A folder the data folder lies in that another user could change (owned by that user, or
    // writable by others without the sticky bit) is found, also where a link leads through it;
    // sticky folders, the user's private group and a path not made yet are safe.
    void foldersOthersCanChangeAreFound_data()
    {
        QTest::addColumn<int>("mode");       // of the folder "a" the data folder lies in
        QTest::addColumn<QString>("owner");  // empty: the user; else a user name
        QTest::addColumn<QString>("group");  // empty: the user's own group; else a group name
        QTest::addColumn<QString>("path");   // of the data folder, below the test's folder
        QTest::addColumn<int>("found");      // 0: none; 1: another user's; 2: open to others
        QTest::newRow("sticky, open to all") << 01777 << QString() << QString() << "a/Parlanscribe" << 0;
        QTest::newRow("open to all") << 0777 << QString() << QString() << "a/Parlanscribe" << 2;
        QTest::newRow("another user's") << 0755 << "nobody" << QString() << "a/Parlanscribe" << 1;
        QTest::newRow("another user's and sticky") << 01777 << "nobody" << QString() << "a/Parlanscribe" << 1;
        QTest::newRow("group-writable, the user's own group") << 0775 << QString() << QString() << "a/Parlanscribe" << 0;
        QTest::newRow("group-writable, a shared group") << 0775 << QString() << "users" << "a/Parlanscribe" << 2;
        QTest::newRow("deeper, not made yet") << 0777 << QString() << QString() << "safe/x/y/Parlanscribe" << 0;
        QTest::newRow("through a link") << 0777 << QString() << QString() << "link/Parlanscribe" << 2;
        QTest::newRow("through a link and back up") << 0777 << QString() << QString() << "up/a/Parlanscribe" << 2;
    }
    void foldersOthersCanChangeAreFound()
    {
        QFETCH(int, mode);
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(QString, path);
        QFETCH(int, found);
        if (::geteuid() != 0) QSKIP("needs root to give a folder to another user");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("a"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(dir.filePath(QStringLiteral("safe/below"))));
        QVERIFY(QFile::link(folder, dir.filePath(QStringLiteral("link"))));
        QVERIFY(QFile::link(QStringLiteral("safe/below/../.."), dir.filePath(QStringLiteral("up"))));
        const passwd* user = owner.isEmpty() ? ::getpwuid(::geteuid()) : ::getpwnam(qPrintable(owner));
        const ::group* grouped = group.isEmpty() ? ::getgrgid(user->pw_gid) : ::getgrnam(qPrintable(group));
        QVERIFY(user && grouped);
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), user->pw_uid, grouped->gr_gid), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);

        const std::optional<AppPaths::FolderExposure> exposure = AppPaths::exposureAbove(dir.filePath(path));
        QCOMPARE(exposure ? (exposure->othersOwn ? 1 : 2) : 0, found);
        // Named as the system reached it, links followed.
        if (exposure) QCOMPARE(exposure->folder, QFileInfo(folder).canonicalFilePath());
    }

    // The data folder and the folders missing on the way to it are the user's alone whatever the
    // umask (even one that takes the owner's own rights), so the next start finds nothing another
    // user could swap; a folder that was there keeps its mode.
    void dataFolderAndTheFoldersMadeForItArePrivate_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 277") << 0277;
    }
    void dataFolderAndTheFoldersMadeForItArePrivate()
    {
        QFETCH(int, mask);
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString dataHome = dir.filePath(QStringLiteral("a/b/share"));
        const std::optional<QByteArray> previousHome =
            qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        const auto restore = qScopeGuard([&] {
            if (previousHome) qputenv("XDG_DATA_HOME", *previousHome);
            else qunsetenv("XDG_DATA_HOME");
        });
        QCOMPARE(AppPaths::dataDirectoryPath(), dataHome + QStringLiteral("/Parlanscribe"));

        const mode_t previousMask = ::umask(mode_t(mask));
        const std::optional<AppPaths::DataFolderRefusal> refused = AppPaths::prepareDataDirectory();
        ::umask(previousMask);
        QVERIFY(!refused);
        for (const QString& made : {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/share"), QStringLiteral("a/b/share/Parlanscribe")})
            QVERIFY2(modeOf(dir.filePath(made)) == 0700, qPrintable(made + QStringLiteral(": %1").arg(modeOf(dir.filePath(made)), 0, 8)));
        QCOMPARE(int(modeOf(dir.path())), 0755);
        QVERIFY(!AppPaths::prepareDataDirectory());  // the next start
    }

    // While it is written the new file has no name in the folder, so nothing of it can be left
    // there; another writer reaches it through its path. Dropped uncommitted, it leaves nothing.
    void pendingFileHasNoNameUntilCommitted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("speech.m4a"));
        {
            auto dropped = AtomicFile::Pending::create(path.toStdString(), AtomicFile::Access::Private);
            QVERIFY(dropped);
            QVERIFY(dropped->append("never kept"));
            QCOMPARE(entriesOf(dir), QStringList());
        }
        QCOMPARE(entriesOf(dir), QStringList());

        auto pending = AtomicFile::Pending::create(path.toStdString(), AtomicFile::Access::Private);
        QVERIFY(pending);
        QFile other(QString::fromStdString(pending->path().string()));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QCOMPARE(other.write("written by another writer"), qint64(25));
        other.close();
        QCOMPARE(entriesOf(dir), QStringList());
        QVERIFY(pending->commit());
        QCOMPARE(contentOf(path), QByteArray("written by another writer"));
        QCOMPARE(entriesOf(dir), QStringList{"speech.m4a"});
    }

    // Only what an interrupted write of that very file leaves is swept.
    // A file system without unnamed files (FAT, network, FUSE): the export's temporary has a name
    // while it is written. The process is killed before it commits; the next start removes the
    // file, or, when its stick is unplugged then, the start after it is plugged in again. An export
    // through a linked folder is written down under the folder's real path.
    void namedTemporaryOfAKilledExportIsSwept_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("folder there") << false << false;
        QTest::newRow("folder gone at the next start") << true << false;
        QTest::newRow("exported through a linked folder") << false << true;
    }
    void namedTemporaryOfAKilledExportIsSwept()
    {
        QFETCH(bool, unplugged);
        QFETCH(bool, throughLink);
        QTemporaryDir data;
        QTemporaryDir mounts;
        QVERIFY(QDir(mounts.path()).mkdir(QStringLiteral("stick")));
        const QString stick = mounts.filePath(QStringLiteral("stick"));
        QVERIFY(QFile::link(stick, mounts.filePath(QStringLiteral("link"))));
        const QString exportFolder = throughLink ? mounts.filePath(QStringLiteral("link")) : stick;
        const std::string record = data.filePath(QStringLiteral("pending-temporaries")).toStdString();
        const QStringList kept{QStringLiteral("saved.txt")};

        QVERIFY(leaveTemporaryOfAKilledExport(record, exportFolder));
        const QStringList during = QDir(stick).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(during.size(), 2);
        QVERIFY(during.first().startsWith(QStringLiteral("out.m4a.tmp-")));

        if (unplugged) {
            QVERIFY(QDir(mounts.path()).rename(QStringLiteral("stick"), QStringLiteral("away")));
            AtomicFile::TemporaryRecord unpluggedStart(record);
            QVERIFY(unpluggedStart.isKept());
            const AtomicFile::TemporaryRecord::Sweep swept = sweepNow(unpluggedStart);
            QCOMPARE(swept.removed, std::size_t(0));
            QCOMPARE(swept.kept, std::size_t(1));
            QVERIFY(QDir(mounts.path()).rename(QStringLiteral("away"), QStringLiteral("stick")));
        }
        {
            AtomicFile::TemporaryRecord nextStart(record);
            QVERIFY(nextStart.isKept());
            QCOMPARE(nextStart.entriesToSweep(), std::size_t(1));
            QCOMPARE(sweepNow(nextStart).removed, std::size_t(1));
        }
        QCOMPARE(QDir(stick).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
        QCOMPARE(contentOf(stick + "/saved.txt"), QByteArray("kept"));
        QCOMPARE(QFileInfo(QString::fromStdString(record)).size(), qint64(0));
    }

    // The sweep removes only a file it can prove ours, and the record it trusts is bounded: a
    // user's look-alike name, a folder swapped for a link, a record of a million names, a FIFO in
    // the record's place. Nothing of the user's goes; a record it cannot trust is set aside unread.
    // As on the file systems that take named temporaries, there are no birth times: an entry naming
    // a user's file with its own identity and an old change time, or our temporary rewritten in
    // place by another program, proves nothing; our finished temporary still goes.
    void temporariesSweepRemovesOnlyOurs_data()
    {
        QTest::addColumn<QString>("hostile");
        QTest::addColumn<bool>("setAside");
        QTest::addColumn<int>("removed");
        QTest::newRow("look-alike document") << "look-alike" << false << 0;
        QTest::newRow("user's file recorded with change time 0") << "change time 0" << false << 0;
        QTest::newRow("a document in our temporary's inode and name") << "rewritten" << false << 0;
        QTest::newRow("ours, finished, killed before its rename") << "finished" << false << 1;
        QTest::newRow("ours behind a folder swapped for a link") << "linked folder" << false << 0;
        QTest::newRow("a million names") << "million" << true << 0;
        QTest::newRow("FIFO as the record") << "fifo" << true << 0;
        QTest::newRow("a folder as the record") << "folder" << true << 0;
    }
    void temporariesSweepRemovesOnlyOurs()
    {
        QFETCH(QString, hostile);
        QFETCH(bool, setAside);
        QFETCH(int, removed);
        AtomicFile::ignoreBirthTimes(true);
        const auto birthTimes = qScopeGuard([] { AtomicFile::ignoreBirthTimes(false); });
        QTemporaryDir data;
        QTemporaryDir home;
        const QString recordPath = data.filePath(QStringLiteral("pending-temporaries"));
        const std::string record = recordPath.toStdString();
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        const QString document = home.filePath(QStringLiteral("Documents/report.txt.tmp-0123456789abcdef"));
        QFile user(document);
        QVERIFY(user.open(QIODevice::WriteOnly) && user.write("the user's own report") > 0);
        user.close();
        QStringList mustStay{document};

        QByteArray recorded;
        if (hostile == "look-alike") {
            // Named by an older version (a name alone), and with another file's identity.
            recorded = QFile::encodeName(document) + '\0';
            recorded += entryWithIdentityOf(QFile::encodeName(document), QFile::encodeName(recordPath + ".other"), data);
        } else if (hostile == "change time 0") {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(document).constData(), &info), 0);
            recorded = "1 " + QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) + " -1 0 0 0 0 "
                       + QFile::encodeName(document) + '\0';
        } else if (hostile == "rewritten" || hostile == "finished") {
            const QString folder = home.filePath(QStringLiteral("Documents"));
            QVERIFY(leaveTemporaryOfAKilledExport(record, folder, true));
            const QStringList left = QDir(folder).entryList({"out.m4a.tmp-*"}, QDir::Files);
            QCOMPARE(left.size(), 1);
            const QString temporary = folder + '/' + left.first();
            if (hostile == "rewritten") {
                // Another program writes its document under that name, into the same inode, once
                // the clock has moved on.
                struct stat before {};
                QCOMPARE(::stat(QFile::encodeName(temporary).constData(), &before), 0);
                struct stat after {};
                for (int attempt = 0; attempt < 100; ++attempt) {
                    QFile rewrite(temporary);
                    QVERIFY(rewrite.open(QIODevice::WriteOnly | QIODevice::Truncate) && rewrite.write("a letter") > 0);
                    rewrite.close();
                    QCOMPARE(::stat(QFile::encodeName(temporary).constData(), &after), 0);
                    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) break;
                    QThread::msleep(10);
                }
                QCOMPARE(after.st_ino, before.st_ino);
                mustStay << temporary;
            } else {
                mustStay << folder + "/saved.txt";
            }
        } else if (hostile == "linked folder") {
            // Ours, in a folder that has since become a link to another: the name under the link is
            // not the way it was made, so it is not followed.
            QVERIFY(leaveTemporaryOfAKilledExport(record, home.filePath(QStringLiteral("Documents"))));
            QVERIFY(QDir(home.path()).rename(QStringLiteral("Documents"), QStringLiteral("Elsewhere")));
            QVERIFY(QFile::link(home.filePath(QStringLiteral("Elsewhere")), home.filePath(QStringLiteral("Documents"))));
            const QStringList left = QDir(home.filePath(QStringLiteral("Elsewhere"))).entryList({"out.m4a.tmp-*"}, QDir::Files);
            QCOMPARE(left.size(), 1);
            mustStay = {home.filePath(QStringLiteral("Elsewhere/report.txt.tmp-0123456789abcdef")),
                        home.filePath(QStringLiteral("Elsewhere/")) + left.first()};
        } else if (hostile == "million") {
            const QByteArray line = QFile::encodeName(document) + '\0';
            QFile file(recordPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int i = 0; i < 1000000; ++i) file.write(line);
        } else if (hostile == "fifo") {
            QCOMPARE(::mkfifo(record.c_str(), 0600), 0);
        } else if (hostile == "folder") {
            QVERIFY(QDir(data.path()).mkdir(QStringLiteral("pending-temporaries")));
        }
        if (!recorded.isEmpty()) {
            QFile file(recordPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(recorded) == recorded.size());
        }

        AtomicFile::TemporaryRecord start(record);
        QVERIFY(start.isKept());
        QCOMPARE(!start.setAsideReason().empty(), setAside);
        const AtomicFile::TemporaryRecord::Sweep swept = sweepNow(start);
        QCOMPARE(swept.removed, std::size_t(removed));
        for (const QString& path : mustStay) QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        if (hostile == "finished")
            QCOMPARE(QDir(home.filePath(QStringLiteral("Documents"))).entryList({"out.m4a.tmp-*"}, QDir::Files), QStringList());
        QCOMPARE(QFileInfo::exists(recordPath + ".set-aside"), setAside);
        QVERIFY(QFileInfo(recordPath).isFile());
        QCOMPARE(QFileInfo(recordPath).size(), qint64(0));  // nothing of it is trusted again
    }

    // An entry whose folder stays out of reach is kept for later starts, and forgotten once it
    // has been missed at enough starts and is old.
    void unreachableTemporaryExpires_data()
    {
        QTest::addColumn<qint64>("ageDays");
        QTest::addColumn<int>("missed");
        QTest::addColumn<bool>("expires");
        QTest::newRow("old, missed often") << qint64(40) << 9 << true;
        QTest::newRow("new, missed often") << qint64(0) << 9 << false;
        QTest::newRow("old, missed rarely") << qint64(40) << 1 << false;
    }
    void unreachableTemporaryExpires()
    {
        QFETCH(qint64, ageDays);
        QFETCH(int, missed);
        QFETCH(bool, expires);
        QTemporaryDir data;
        const QString recordPath = data.filePath(QStringLiteral("pending-temporaries"));
        const qint64 made = QDateTime::currentSecsSinceEpoch() - ageDays * 24 * 3600;
        const QByteArray entry = "1 1 2 -1 0 " + QByteArray::number(made) + " 0 " + QByteArray::number(missed) + ' '
                                 + QFile::encodeName(data.filePath("gone/out.m4a.tmp-0123456789abcdef")) + '\0';
        QFile file(recordPath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(entry) == entry.size());
        file.close();
        AtomicFile::TemporaryRecord start(recordPath.toStdString());
        const AtomicFile::TemporaryRecord::Sweep swept = sweepNow(start);
        QCOMPARE(swept.expired, std::size_t(expires ? 1 : 0));
        QCOMPARE(swept.kept, std::size_t(expires ? 0 : 1));
        QCOMPARE(QFileInfo(recordPath).size() == 0, expires);
    }

    // A file system whose check stalled is left alone at later starts (each try would leave a
    // process stuck on it) until its mount has changed or a day has passed.
    void stalledShareIsLeftAloneUntilItsMountChanges_data()
    {
        QTest::addColumn<qint64>("stalledHoursAgo");
        QTest::addColumn<bool>("mountChanged");
        QTest::addColumn<bool>("triedAgain");
        QTest::newRow("same mount, an hour later") << qint64(1) << false << false;
        QTest::newRow("same mount, two days later") << qint64(48) << false << true;
        QTest::newRow("mounted anew") << qint64(1) << true << true;
    }
    void stalledShareIsLeftAloneUntilItsMountChanges()
    {
        QFETCH(qint64, stalledHoursAgo);
        QFETCH(bool, mountChanged);
        QFETCH(bool, triedAgain);
        using Leftover = AtomicFile::TemporaryRecord::Leftover;
        QTemporaryDir data;
        const QString recordPath = data.filePath(QStringLiteral("pending-temporaries"));
        const QByteArray entry = "1 1 2 -1 0 " + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + " 0 0 "
                                 + QFile::encodeName(data.filePath("share/out.m4a.tmp-0123456789abcdef")) + '\0';
        QFile file(recordPath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(entry) == entry.size());
        file.close();
        const std::atomic<bool> stop{false};
        int tries = 0;
        const auto stalls = [&tries](const std::string&) -> std::optional<Leftover> {
            ++tries;
            return std::nullopt;
        };
        {
            AtomicFile::TemporaryRecord start(recordPath.toStdString());
            QCOMPARE(start.sweep(stalls, stop).stalled.size(), std::size_t(1));
        }
        // "2 <device> <inode> <birth s> <birth ns> <change s> <change ns> <missed> <stalled s> <mount> <path>"
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> fields = file.readAll().split(' ');
        file.close();
        QCOMPARE(fields.value(0), QByteArray("2"));
        QVERIFY(fields.size() >= 11);
        fields[8] = QByteArray::number(fields[8].toLongLong() - stalledHoursAgo * 3600);
        if (mountChanged) fields[9] = QByteArray::number(fields[9].toULongLong() + 1);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(fields.join(' ')) > 0);
        file.close();

        AtomicFile::TemporaryRecord next(recordPath.toStdString());
        const AtomicFile::TemporaryRecord::Sweep swept = next.sweep(stalls, stop);
        QCOMPARE(tries, triedAgain ? 2 : 1);
        QCOMPARE(swept.stalledBefore, std::size_t(triedAgain ? 0 : 1));
        QCOMPARE(swept.kept, std::size_t(1));
    }

    // The checks run in a process of their own: one that does not answer costs its deadline and
    // is given up, and the next entry gets a fresh process; stop wakes a waiting check at once. The
    // real check program answers entry after entry.
    void leftoverCheckIsBoundedByItsDeadline()
    {
        using Leftover = AtomicFile::TemporaryRecord::Leftover;
        // Answers "Gone" to its first entry and stalls on its second.
        const std::vector<std::string> stallsOnSecond{"/bin/sh", "-c", "head -c 2 >/dev/null; printf 1; exec sleep 60"};
        LeftoverSweep::Runner runner = LeftoverSweep::runWithin(std::chrono::seconds(2), stallsOnSecond);
        QCOMPARE(runner.run("a"), std::optional<Leftover>(Leftover::Gone));
        QCOMPARE(runner.run("b"), std::optional<Leftover>());
        QCOMPARE(runner.run("c"), std::optional<Leftover>(Leftover::Gone));  // a fresh process
        QCOMPARE(LeftoverSweep::runWithin(std::chrono::seconds(30), {"/nonexistent/check"}).run("1 2 3"),
                 std::optional<Leftover>(Leftover::Unreachable));  // nothing checked: kept
        LeftoverSweep::Runner program = LeftoverSweep::runWithin(std::chrono::seconds(30), {LEFTOVER_CHECK_PROGRAM});
        QCOMPARE(program.run("not an entry"), std::optional<Leftover>(Leftover::NotOurs));
        QCOMPARE(program.run("1 1 2 -1 0 0 0 0 /nonexistent/out.m4a.tmp-0123456789abcdef"), std::optional<Leftover>(Leftover::Unreachable));

        LeftoverSweep::Runner stopped = LeftoverSweep::runWithin(std::chrono::hours(1), {"/bin/sh", "-c", "exec sleep 60"});
        std::thread stopper([&stopped] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stopped.stop();
        });
        QCOMPARE(stopped.run("a"), std::optional<Leftover>());
        stopper.join();
        QCOMPARE(stopped.run("b"), std::optional<Leftover>());
    }

    void cancellationIsSeenFromAnotherThread()
    {
        const CancelFlag flag;
        const CancelFlag copy = flag;
        QVERIFY(!flag.isCancelled());
        bool seenBefore = true;
        std::thread([copy, &seenBefore] { seenBefore = copy.isCancelled(); }).join();
        QVERIFY(!seenBefore);
        std::thread([copy] { copy.cancel(); }).join();
        flag.cancel();
        QVERIFY(flag.isCancelled());
        QVERIFY(flag.raised().load());
        QVERIFY(copy == flag);
        QVERIFY(!(CancelFlag() == flag));  // another job's flag
        bool seenAfter = false;
        std::thread([&] { seenAfter = copy.isCancelled(); }).join();
        QVERIFY(seenAfter);
    }

    // A quit whose main thread never comes back still ends: the watchdog, armed by a call or by a
    // termination signal's handler, says its last words and ends the process once its bound passes.
    void quitWatchdogEndsAStuckProcess_data()
    {
        QTest::addColumn<QString>("armedBy");
        QTest::newRow("call") << "call";
        QTest::newRow("signal handler") << "signal";
    }
    void quitWatchdogEndsAStuckProcess()
    {
        QFETCH(QString, armedBy);
        QProcess child;
        child.start(QStringLiteral(QUIT_WATCHDOG_CHILD), {armedBy});
        QVERIFY(child.waitForStarted(30000));
        while (!child.canReadLine() && child.waitForReadyRead(30000)) {}
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        if (armedBy == QLatin1String("signal")) child.terminate();
        const bool ended = child.waitForFinished(30000);
        if (!ended) child.kill();
        QVERIFY(ended);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAll(), QByteArray("last words\n"));
    }

    void staleTemporariesOfOneFileAreSwept()
    {
        QTemporaryDir dir;
        const auto plant = [&](const QString& name) { QVERIFY(AtomicFile::write(dir.filePath(name).toStdString(), "text", AtomicFile::Access::Private)); };
        plant(QStringLiteral("history.json"));
        plant(QStringLiteral("history.json.tmp-0123456789abcdef"));
        plant(QStringLiteral("history.json.tmp-0123"));
        plant(QStringLiteral("history.json.tmp-0123456789ABCDEF"));
        plant(QStringLiteral("settings.json.tmp-0123456789abcdef"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("history.json.tmp-fedcba9876543210")));
        QCOMPARE(AtomicFile::removeStaleTemporaries(dir.filePath(QStringLiteral("history.json")).toStdString()), 1);
        QCOMPARE(entriesOf(dir), (QStringList{"history.json", "history.json.tmp-0123", "history.json.tmp-0123456789ABCDEF",
                                              "history.json.tmp-fedcba9876543210", "settings.json.tmp-0123456789abcdef"}));
    }
};

QTEST_GUILESS_MAIN(BaseTest)
#include "BaseTest.moc"
