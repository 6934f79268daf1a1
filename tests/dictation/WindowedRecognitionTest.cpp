// The windows shared by file transcription and the final re-transcription: the plan, the shift of
// segments onto the sound's time line, and a long recognition on real whisper.cpp (a scripted
// model saying "hello" from 0 to 1 s and "world" from 1 to 2 s of every window).
#include "dictation/WindowedRecognition.h"

#include "ScriptedEngine.h"

#include <QCoroTask>
#include <QTest>

using WindowedRecognition::Window;

class WindowedRecognitionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_engine = scriptedEngine(m_dir, {" hello", " world"}, [](WhisperModelSpec& spec) { spec.wordsPerSegment = 1; });
        QVERIFY(m_engine);
    }

    void plan_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QList<Window>>("windows");
        QTest::newRow("nothing") << qsizetype(0) << QList<Window>{};
        QTest::newRow("30 s in one call") << qsizetype(480000) << QList<Window>{{0, 480000}};
        QTest::newRow("one sample more") << qsizetype(480001) << QList<Window>{{0, 480000}, {464000, 480001}};
        QTest::newRow("62.5 s") << qsizetype(1000000)
                                << QList<Window>{{0, 480000}, {464000, 944000}, {928000, 1000000}};
    }
    void plan()
    {
        QFETCH(qsizetype, count);
        QFETCH(QList<Window>, windows);
        QCOMPARE(WindowedRecognition::plan(count), windows);
    }

    // The second window starts at 29 s: its segments move by that much and are kept only when
    // they end later than the last one kept.
    void appendShifted_data()
    {
        QTest::addColumn<double>("lastEnd");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ends later") << 29.5 << true;
        QTest::newRow("ends at the same time") << 29.9 << false;
        QTest::newRow("ends earlier") << 30.0 << false;
    }
    void appendShifted()
    {
        QFETCH(double, lastEnd);
        QFETCH(bool, kept);
        QList<TranscriptionSegment> segments{{QStringLiteral("before"), 28.0, lastEnd}};
        WindowedRecognition::appendShifted(segments, {{QStringLiteral("next"), 0.2, 0.9}}, 29.0);
        QCOMPARE(segments.size(), kept ? 2 : 1);
        if (kept) QCOMPARE(segments.last(), (TranscriptionSegment{QStringLiteral("next"), 29.2, 29.9}));
    }

    // 70 s gives three windows (0, 29 and 58 s): every window's words are on the file's time
    // line. Each window says the same words at its start, far from where the window before said
    // them: said three times, they stay three times, and the text is the segments read in order.
    // Progress follows each window.
    void longSoundOnRealRecognition()
    {
        const std::vector<float> sound = speech(70.0);
        QList<double> progress;
        WindowedRecognition::Options options;
        options.language = QStringLiteral("en");
        options.onProgress = [&](double fraction) { progress.append(fraction); };
        const auto transcript =
            QCoro::waitFor(WindowedRecognition::recognise(m_engine, sound, 0, qsizetype(sound.size()), options));
        QVERIFY2(transcript, qPrintable(transcript ? QString() : transcript.error().errorDescription()));
        QCOMPARE(transcript->text, QStringLiteral("hello world hello world hello world"));
        // whisper.cpp places a segment's start on its 20 ms timestamp grid: "world" starts at 1.02.
        const QList<TranscriptionSegment> expected{{"hello", 0, 1}, {"world", 1, 2}, {"hello", 29, 30},
                                             {"world", 30, 31}, {"hello", 58, 59}, {"world", 59, 60}};
        QCOMPARE(transcript->segments.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(transcript->segments[i].text, expected[i].text);
            QVERIFY(qAbs(transcript->segments[i].startTime - expected[i].startTime) <= 0.05);
            QVERIFY(qAbs(transcript->segments[i].endTime - expected[i].endTime) <= 0.05);
        }
        QStringList texts;
        for (const TranscriptionSegment& segment : transcript->segments) texts.append(segment.text);
        QCOMPARE(transcript->text, texts.join(' '));
        QCOMPARE(progress, (QList<double>{1.0 / 3, 2.0 / 3, 1.0}));
    }

    void cancelBetweenWindowsDiscardsThem()
    {
        const std::vector<float> sound = speech(70.0);
        int windows = 0;
        WindowedRecognition::Options options;
        options.onProgress = [&, cancel = options.cancel](double) {
            if (++windows == 2) cancel.cancel();
        };
        const auto transcript =
            QCoro::waitFor(WindowedRecognition::recognise(m_engine, sound, 0, qsizetype(sound.size()), options));
        QVERIFY(!transcript);
        QCOMPARE(transcript.error().kind, WhisperError::Kind::Aborted);
        QCOMPARE(windows, 2);
    }

    // A recognition stopped after two of its three windows keeps them where it was told to, and a
    // later call given them recognises only the third: the text is the one an uninterrupted run
    // gives. Sound of one window has nothing to go on from.
    void cancelledRecognitionGoesOnFromTheWindowsDone()
    {
        const std::vector<float> sound = speech(70.0);
        const auto done = std::make_shared<WindowedRecognition::Done>();
        WindowedRecognition::Options first;
        first.language = QStringLiteral("en");
        first.done = done;
        int windows = 0;
        first.onProgress = [&, cancel = first.cancel](double) {
            if (++windows == 2) cancel.cancel();
        };
        const auto stopped = QCoro::waitFor(WindowedRecognition::recognise(m_engine, sound, 0, qsizetype(sound.size()), first));
        QVERIFY(!stopped);
        QCOMPARE(stopped.error().kind, WhisperError::Kind::Aborted);
        QCOMPARE(done->windows, 2);
        QCOMPARE(done->whole.segments.size(), 4);

        QList<double> progress;
        WindowedRecognition::Options then;
        then.language = QStringLiteral("en");
        then.done = done;
        then.onProgress = [&](double fraction) { progress.append(fraction); };
        const auto transcript = QCoro::waitFor(WindowedRecognition::recognise(m_engine, sound, 0, qsizetype(sound.size()), then));
        QVERIFY(transcript);
        QCOMPARE(transcript->text, QStringLiteral("hello world hello world hello world"));
        QCOMPARE(transcript->segments.size(), 6);
        QCOMPARE(progress, QList<double>{1.0});
        QCOMPARE(done->windows, 3);

        const std::vector<float> brief = speech(20.0);
        const auto single = std::make_shared<WindowedRecognition::Done>();
        WindowedRecognition::Options once;
        once.done = single;
        QVERIFY(QCoro::waitFor(WindowedRecognition::recognise(m_engine, brief, 0, qsizetype(brief.size()), once)));
        QCOMPARE(single->windows, 0);
    }

    // A stretch inside a longer recording keeps times relative to the stretch's start.
    void stretchTimesStartAtItsBeginning()
    {
        const std::vector<float> sound = speech(40.0);
        const auto transcript =
            QCoro::waitFor(WindowedRecognition::recognise(m_engine, sound, 160000, 320000, {}));
        QVERIFY(transcript);
        QCOMPARE(transcript->segments.first(), (TranscriptionSegment{QStringLiteral("hello"), 0.0, 1.0}));
    }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<WhisperEngine> m_engine;
};

QTEST_GUILESS_MAIN(WindowedRecognitionTest)
#include "WindowedRecognitionTest.moc"
