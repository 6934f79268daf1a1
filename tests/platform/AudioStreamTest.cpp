/*
 * Tests a bounded stream that one thread fills and a coroutine drains: which values are dropped
 * when it is full, how a suspended consumer is woken, and how the end is told apart from a mere
 * pause. In the threaded tests consume() starts on the test's thread, parks at the first empty
 * wait and reports through pointers to the test's locals. QTRY_VERIFY then runs the event loop,
 * without which the parked coroutine could not resume.
 */
#include "platform/audio/AudioStream.h"

#include <QCoroTask>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Takes values until the stream ends; `done` tells the test it saw the end.
QCoro::Task<> consume(std::shared_ptr<AudioStream<int>> stream, std::vector<int>* taken, bool* done, QThread** resumedOn)
{
    // The loop tests whether a value came, not the number itself, so the 0 that the producers push
    // first does not end it.
    while (auto value = co_await stream->next()) {
        taken->push_back(*value);
        *resumedOn = QThread::currentThread();
    }
    *done = true;
}

}  // namespace

class AudioStreamTest : public QObject {
    Q_OBJECT
private slots:
    void keepsTheNewestValuesUpToCapacity()
    {
        AudioStream<int> stream(3);
        QVERIFY(stream.push(1));
        QVERIFY(stream.push(2));
        QVERIFY(stream.push(3));
        // A false result reports the loss of an old value, not a refusal of the new one: the
        // stream now holds 2, 3 and 4.
        QVERIFY(!stream.push(4));  // drops 1
        QCOMPARE(stream.tryNext(), std::optional<int>(2));
        stream.finish();
        QVERIFY(stream.push(5));   // ignored once finished
        QCOMPARE(stream.tryNext(), std::optional<int>(3));
        // Finishing keeps what is queued. The 4 is still there, so the end is reached only once it
        // has been taken.
        QVERIFY(!stream.atEnd());
        QCOMPARE(stream.tryNext(), std::optional<int>(4));
        QCOMPARE(stream.tryNext(), std::nullopt);
        QVERIFY(stream.atEnd());
    }

    void consumerWaitsForAnotherThreadAndSeesTheEnd()
    {
        auto stream = std::make_shared<AudioStream<int>>(1000);
        std::vector<int> taken;
        bool done = false;
        QThread* resumedOn = nullptr;
        auto task = consume(stream, &taken, &done, &resumedOn);
        QVERIFY(!done);  // suspended: nothing pushed yet

        std::thread producer([stream] {
            for (int i = 0; i < 200; ++i) {
                stream->push(i);
                // Pauses after 0, 50, 100 and 150 give the consumer time to empty the stream and
                // park again in mid-run.
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            stream->finish();
        });
        QTRY_VERIFY(done);
        producer.join();

        std::vector<int> expected(200);
        for (int i = 0; i < 200; ++i) expected[i] = i;
        QCOMPARE(taken, expected);
        // The pushes came from the producer's thread, yet the coroutine must carry on where it was
        // started.
        QCOMPARE(resumedOn, QThread::currentThread());
    }

    // A producer preempted between queueing a value and waking the consumer may wake it after it
    // has taken that value and parked again: that wake must not read as the stream's end.
    void lateWakeForATakenValueIsNotTheEnd()
    {
        // The capacity equals the number of pushes, so nothing can be dropped and a short count
        // can only mean an early end.
        constexpr int kValues = 200000;
        auto stream = std::make_shared<AudioStream<int>>(kValues);
        std::vector<int> taken;
        bool done = false;
        QThread* resumedOn = nullptr;
        auto task = consume(stream, &taken, &done, &resumedOn);
        std::atomic<bool> finished = false;
        std::thread producer([stream, &finished] {
            for (int i = 0; i < kValues; ++i) {
                stream->push(i);
                if (i % 4 == 0) std::this_thread::yield();
            }
            // This marks only the producer's work as over. The stream is left unfinished, so
            // `done` turning true before the finish() below is a false end.
            finished = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished || done, 300000);
        producer.join();
        QVERIFY2(!done, qPrintable(QStringLiteral("the consumer saw an end after %1 of %2 values").arg(taken.size()).arg(kValues)));
        stream->finish();
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(int(taken.size()), kValues);
    }

    void finishWakesAWaitingConsumer()
    {
        auto stream = std::make_shared<AudioStream<int>>(1);
        std::vector<int> taken;
        bool done = false;
        QThread* resumedOn = nullptr;
        auto task = consume(stream, &taken, &done, &resumedOn);
        std::thread([stream] { stream->finish(); }).join();
        QTRY_VERIFY(done);
        QVERIFY(taken.empty());
    }
};

QTEST_GUILESS_MAIN(AudioStreamTest)
#include "AudioStreamTest.moc"
