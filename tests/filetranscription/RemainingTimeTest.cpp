// The time left of a file follows the pace its progress has kept, not a fixed guess: an hour's
// file at 99 % has seconds to go, not three minutes. Samples run on a clock of the test's own.
#include "filetranscription/RemainingTime.h"

#include <QTest>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using Samples = std::vector<std::pair<double, double>>;  // (seconds, progress)

// `count` steps of `step` progress every `seconds`, after `from`.
Samples steady(int count, double step, double seconds, std::pair<double, double> from = {0, 0})
{
    Samples samples;
    for (int i = 1; i <= count; ++i) samples.emplace_back(from.first + i * seconds, from.second + i * step);
    return samples;
}

Samples operator+(Samples a, const Samples& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

Q_DECLARE_METATYPE(Samples)

class RemainingTimeTest : public QObject {
    Q_OBJECT
private slots:
    void followsTheMeasuredPace_data()
    {
        QTest::addColumn<Samples>("samples");
        QTest::addColumn<double>("askedAt");    // seconds after the start
        QTest::addColumn<double>("expected");   // seconds left; -1: no figure
        QTest::addColumn<double>("tolerance");
        QTest::newRow("nothing measured yet") << Samples{} << 30.0 << -1.0 << 0.0;
        QTest::newRow("no progress in measurable time") << Samples{{0, 0.2}} << 0.0 << -1.0 << 0.0;
        QTest::newRow("a tenth every ten seconds") << steady(3, 0.1, 10) << 30.0 << 70.0 << 1e-6;
        // 100 windows of 18 s each: the figure is the last window's time, whatever was guessed.
        QTest::newRow("an hour's file at 99 %") << steady(99, 0.01, 18) << 99 * 18.0 << 18.0 << 1e-6;
        QTest::newRow("asked between two steps") << steady(2, 0.1, 10) << 25.0 << 75.0 << 1e-6;
        QTest::newRow("never below zero") << steady(2, 0.1, 10) << 500.0 << 0.0 << 0.0;
        QTest::newRow("progress that goes back is ignored") << steady(2, 0.1, 10) + Samples{{25, 0.05}} << 25.0 << 75.0 << 1e-6;
        // Ten windows at 0.001/s, then one of 40 s at a quarter of that pace: the rate moves by
        // 1 - exp(-40/60) of the way, to 0.000635, and 0.89 of the work is left.
        QTest::newRow("one slow window is smoothed") << steady(10, 0.01, 10) + Samples{{140, 0.11}} << 140.0
                                                     << 0.89 / (0.001 - (1 - std::exp(-40.0 / 60)) * 0.00075) << 0.5;
        // Ten windows at a pace of 0.001/s, then ten at half of it: the figure comes within a few
        // percent of the new pace's 1,600 s, not the old one's 800 s.
        QTest::newRow("a machine that has become busy") << steady(10, 0.01, 10) + steady(10, 0.01, 20, {100, 0.1}) << 300.0
                                                        << 1600.0 << 80.0;
    }

    void followsTheMeasuredPace()
    {
        QFETCH(Samples, samples);
        QFETCH(double, askedAt);
        QFETCH(double, expected);
        QFETCH(double, tolerance);
        double now = 0;
        RemainingTime remaining([&now] { return now; });
        for (const auto& [seconds, progress] : samples) {
            now = seconds;
            remaining.update(progress);
        }
        now = askedAt;
        const std::optional<double> left = remaining.seconds();
        if (expected < 0) {
            QVERIFY2(!left, qPrintable(QString::number(left.value_or(0))));
            QVERIFY(!remaining.projectedTotal());
            return;
        }
        QVERIFY(left);
        QVERIFY2(std::abs(*left - expected) <= tolerance, qPrintable(QStringLiteral("%1, expected %2").arg(*left).arg(expected)));
        QCOMPARE(*remaining.projectedTotal(), askedAt + *left);
    }
};

QTEST_GUILESS_MAIN(RemainingTimeTest)
#include "RemainingTimeTest.moc"
