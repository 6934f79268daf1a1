#include "base/ComputeThreads.h"
#include "base/Result.h"
#include "base/SerialExecutor.h"
#include "base/L10n.h"
#include "base/Log.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QTest>
#include <QThread>

#include <sched.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcBaseTest, "com.parlanscribe.BaseTest")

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
    // to know that nothing of its own still runs on the worker.
    void serialExecutorRunSyncWaitsItsTurn()
    {
        SerialExecutor executor;
        std::atomic<bool> release = false, firstDone = false;
        auto first = executor.run([&] {
            while (!release) QThread::msleep(1);
            firstDone = true;
        });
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
};

QTEST_GUILESS_MAIN(BaseTest)
#include "BaseTest.moc"
