// A file's progress is the share of its processing time spent: an hour's file whose reading takes
// seconds and whose recognition takes half an hour shows about a fifth when a fifth of its windows
// are done, and a costly read weighs what it costs. It never goes back.
#include "filetranscription/FileProgress.h"

#include <QTest>

class FileProgressTest : public QObject {
    Q_OBJECT
private slots:
    void progressIsTheShareOfTimeSpent_data()
    {
        // An hour's file: recognition expected to take 180 s (the first file's guess) or 1800 s
        // (the rate the last file took), until its own windows are timed.
        QTest::addColumn<double>("expectedRecognition");
        QTest::addColumn<double>("readFraction");    // reading still under way: the fraction read
        QTest::addColumn<double>("readSeconds");     // seconds read so far, or the whole read
        QTest::addColumn<double>("windowsFraction"); // recognition under way: the windows done
        QTest::addColumn<double>("recognitionSeconds");
        QTest::addColumn<double>("expected");
        QTest::newRow("half read") << 180.0 << 0.5 << 7.5 << -1.0 << 0.0 << 7.5 / (15 + 180.0);
        QTest::newRow("read in 15 s") << 180.0 << 1.0 << 15.0 << 0.0 << 0.0 << 15 / (15 + 180.0);
        QTest::newRow("a fifth of the windows in 6 min") << 180.0 << 1.0 << 15.0 << 0.2 << 360.0 << 375 / (15 + 1800.0);
        QTest::newRow("a slow read weighs its time") << 1800.0 << 1.0 << 600.0 << 0.2 << 360.0 << 960 / (600 + 1800.0);
        QTest::newRow("every window") << 180.0 << 1.0 << 15.0 << 1.0 << 1800.0 << 1.0;
    }

    void progressIsTheShareOfTimeSpent()
    {
        QFETCH(double, expectedRecognition);
        QFETCH(double, readFraction);
        QFETCH(double, readSeconds);
        QFETCH(double, windowsFraction);
        QFETCH(double, recognitionSeconds);
        QFETCH(double, expected);
        FileProgress progress(expectedRecognition);
        double value = progress.reading(readFraction, readSeconds);
        if (windowsFraction >= 0) value = progress.readFinished(readSeconds);
        if (windowsFraction > 0) value = progress.recognising(windowsFraction, recognitionSeconds);
        QVERIFY2(qAbs(value - expected) < 1e-3, qPrintable(QStringLiteral("%1, expected %2").arg(value).arg(expected)));
        QCOMPARE(progress.value(), value);
    }

    // The first window took far longer than expected: the bar holds until the work catches up.
    void neverGoesBack()
    {
        FileProgress progress(180);
        const double read = progress.readFinished(15);
        QCOMPARE(progress.recognising(0.01, 100), read);
        QVERIFY(progress.recognising(0.5, 5000) > 0.49);
        QCOMPARE(progress.reading(0.1, 1), progress.value());
        QCOMPARE(progress.recognising(1.0, 9000), 1.0);
    }
};

QTEST_GUILESS_MAIN(FileProgressTest)
#include "FileProgressTest.moc"
