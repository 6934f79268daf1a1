// The estimate of progress for work that reports none while it runs: its curve, and the clocks
// it counts the cost in.
#include "dictation/ProgressEstimate.h"

#include <QTest>
#include <QThread>

#include <ctime>
#include <thread>

namespace {

double threadCpuMs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

}  // namespace

Q_DECLARE_METATYPE(ProgressEstimate::Measure)

class ProgressEstimateTest : public QObject {
    Q_OBJECT
private slots:
    // Rising all the way, never 1 however long the overrun, and without a kink where the expected
    // cost is passed (the bar would visibly slow down there).
    void curveApproachesOneWithoutReachingIt()
    {
        QCOMPARE(ProgressEstimate::curve(0), 0.0);
        QCOMPARE(ProgressEstimate::curve(-1), 0.0);
        QCOMPARE(ProgressEstimate::curve(1), ProgressEstimate::kAtExpectedCost);
        double previous = 0;
        for (double spent = 0.001; spent < 1e7; spent *= 1.05) {
            const double fraction = ProgressEstimate::curve(spent);
            QVERIFY2(fraction > previous && fraction < 1, qPrintable(QString::number(spent)));
            previous = fraction;
        }
        QVERIFY(ProgressEstimate::curve(1e300) < 1);
        constexpr double step = 1e-6;
        const double before = (ProgressEstimate::curve(1) - ProgressEstimate::curve(1 - step)) / step;
        const double after = (ProgressEstimate::curve(1 + step) - ProgressEstimate::curve(1)) / step;
        QVERIFY2(std::abs(before - after) < 1e-3, qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
    }

    // A run that costs about what the last one did (they differ by a few per cent) ends with
    // the bar nearly full: what is left is a jump when the text comes. An overrun still moves.
    void endsNearlyFullWhenTheCostIsAboutAsExpected_data()
    {
        QTest::addColumn<double>("spent");  // of the expected cost
        QTest::addColumn<double>("least");
        QTest::newRow("10 % cheaper") << 0.9 << 0.85;
        QTest::newRow("as expected") << 1.0 << 0.94;
        QTest::newRow("10 % dearer") << 1.1 << 0.97;
        QTest::newRow("twice as dear") << 2.0 << 0.99;
    }
    void endsNearlyFullWhenTheCostIsAboutAsExpected()
    {
        QFETCH(double, spent);
        QFETCH(double, least);
        const double shown = ProgressEstimate::curve(spent);
        QVERIFY2(shown >= least && shown < 1, qPrintable(QString::number(shown)));
        QVERIFY(ProgressEstimate::curve(spent * 1.01) > shown);
    }

    // Wall time moves while the process waits; the process's CPU time only with work done on any
    // of its threads, so a recognition that other programs slow down is not taken for done.
    void measureCountsWhatItSays_data()
    {
        QTest::addColumn<ProgressEstimate::Measure>("measure");
        QTest::addColumn<bool>("waitingCounts");
        QTest::newRow("wall time") << ProgressEstimate::Measure::WallTime << true;
        QTest::newRow("process CPU time") << ProgressEstimate::Measure::ProcessCpuTime << false;
    }
    void measureCountsWhatItSays()
    {
        QFETCH(ProgressEstimate::Measure, measure);
        QFETCH(bool, waitingCounts);
        constexpr double expectedMs = 1000;
        const double perMs = ProgressEstimate::kAtExpectedCost / expectedMs;
        const ProgressEstimate estimate(measure, expectedMs);
        QThread::msleep(300);
        const double waited = estimate.fraction();
        if (waitingCounts) QVERIFY2(waited >= 290 * perMs, qPrintable(QString::number(waited)));
        else QVERIFY2(waited < 50 * perMs, qPrintable(QString::number(waited)));
        std::thread worker([] {
            const double start = threadCpuMs();
            while (threadCpuMs() - start < 300) {
            }
        });
        worker.join();
        QVERIFY2(estimate.fraction() >= waited + 290 * perMs, qPrintable(QString::number(estimate.fraction())));
    }
};

QTEST_GUILESS_MAIN(ProgressEstimateTest)
#include "ProgressEstimateTest.moc"
