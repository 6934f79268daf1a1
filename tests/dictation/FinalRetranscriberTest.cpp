// The final re-transcription on real whisper.cpp with a scripted model: windows, progress,
// dictionary and clean-up, cancellation and errors.
#include "dictation/FinalRetranscriber.h"

#include "ScriptedEngineTestCase.h"
#include "base/Log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// A model whose encoder takes seconds on one core, as the default model's does on a whole CPU.
void slowEncoder(WhisperModelSpec& spec)
{
    spec.nAudioState = spec.nTextState = 384;
    spec.nAudioHead = spec.nTextHead = 6;
    spec.nAudioLayer = 16;
}

QString toText(const QList<double>& fractions)
{
    QStringList texts;
    for (double fraction : fractions) texts.append(QString::number(fraction, 'f', 3));
    return texts.join(QLatin1Char(' '));
}

}  // namespace

class FinalRetranscriberTest : public ScriptedEngineTestCase {
    Q_OBJECT
private slots:
    // Each window says "hello world" at its start, outside the second it shares with the window
    // before: said again, the words are kept. A last window of one sample gives no text and is
    // left out.
    void windowsAndProgress_data()
    {
        QTest::addColumn<qsizetype>("samples");
        QTest::addColumn<QList<double>>("progress");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one call") << qsizetype(480000) << QList<double>{1.0} << "Hello world";
        QTest::newRow("one sample more") << qsizetype(480001) << QList<double>{0.5, 1.0} << "Hello world hello world";
        QTest::newRow("two steps exactly") << qsizetype(928000) << QList<double>{0.5, 1.0} << "Hello world hello world";
        QTest::newRow("single-sample window") << qsizetype(928001) << QList<double>{1.0 / 3, 2.0 / 3, 1.0}
                                              << "Hello world hello world";
    }
    void windowsAndProgress()
    {
        QFETCH(qsizetype, samples);
        QFETCH(QList<double>, progress);
        QFETCH(QString, expected);
        QList<double> reported;
        FinalRetranscriber retranscriber;
        const auto text = QCoro::waitFor(retranscriber.retranscribe(speech(double(samples) / 16000.0), std::nullopt, {}, m_engine,
                                                                    [&](double fraction) { reported.append(fraction); }));
        QVERIFY(text);
        QCOMPARE(*text, expected);
        // Each window's end in order, with the reports from within the windows between them.
        QVERIFY(std::is_sorted(reported.begin(), reported.end()));
        qsizetype next = 0;
        for (double fraction : reported) {
            QVERIFY(fraction > 0 && fraction <= 1);
            if (next < progress.size() && qFuzzyCompare(fraction, progress[next])) ++next;
        }
        QVERIFY2(next == progress.size(), qPrintable(QStringLiteral("reported: %1").arg(toText(reported))));
    }

    // A dictation's final pass is one window, and whisper.cpp says nothing while its encoder runs:
    // the progress rises all the same within every second of a pass of several seconds, on the
    // caller's thread, estimated from the pass before, of this start or of an earlier one (the
    // first pass after a load); it stays below 1 until the text is there. Sampled as the panel's
    // bar would show it; a busy machine slows the pass, so the check is a rise in every second,
    // not a pace.
    void progressRisesEverySecond_data()
    {
        QTest::addColumn<bool>("earlierStart");
        QTest::newRow("estimated from the pass before") << false;
        QTest::newRow("estimated from an earlier start's pass") << true;
    }
    void progressRisesEverySecond()
    {
        QFETCH(bool, earlierStart);
        // Wide, deep encoder on one core: seconds a pass, as the default model's on a whole CPU.
        std::shared_ptr<WhisperEngine> engine = scriptedEngine(m_dir, {" hello", " world"}, slowEncoder,
                                                               WhisperEngine::Device::Cpu, 1);
        QVERIFY(engine);
        const QString memory = m_dir.filePath(QStringLiteral("cost-%1.json").arg(QTest::currentDataTag()));
        const auto start = [&] { return WhisperEngine::load(engine->modelPath(), 1, WhisperEngine::Device::Cpu, memory); };
        if (earlierStart) {
            const auto earlier = start();
            QVERIFY(earlier);
            FinalRetranscriber measuring;
            QVERIFY(QCoro::waitFor(measuring.retranscribe(speech(3.0), QStringLiteral("en"), {}, *earlier, {})));
            QTRY_VERIFY(QFileInfo::exists(memory));  // written beside the recognitions
            const auto next = start();
            QVERIFY(next);
            engine = *next;
        } else {
            FinalRetranscriber measuring;
            QVERIFY(QCoro::waitFor(measuring.retranscribe(speech(3.0), QStringLiteral("en"), {}, engine, {})));
        }

        struct Sample {
            qint64 ms;
            double fraction;
        };
        QList<Sample> samples;
        QList<double> reported;
        double shown = 0;
        QElapsedTimer clock;
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer);
        sampler.setInterval(250);
        connect(&sampler, &QTimer::timeout, this, [&] { samples.append({clock.elapsed(), shown}); });
        FinalRetranscriber retranscriber;
        FinalRetranscriber::ProgressHandler onProgress = [&](double fraction) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            reported.append(fraction);
            shown = fraction;
        };
        clock.start();
        sampler.start();
        auto pass = retranscriber.retranscribe(speech(3.0), QStringLiteral("en"), {}, engine, std::move(onProgress));
        const auto text = QCoro::waitFor(pass);
        const qint64 took = clock.elapsed();
        sampler.stop();
        QVERIFY(text);
        QCOMPARE(*text, QStringLiteral("Hello world"));

        const QString shownText = toText(reported);
        QVERIFY2(std::is_sorted(reported.begin(), reported.end()), qPrintable(shownText));
        QVERIFY2(!reported.isEmpty() && reported.last() == 1.0, qPrintable(shownText));
        QVERIFY2(std::all_of(reported.begin(), reported.end() - 1, [](double f) { return f > 0 && f < 1; }),
                 qPrintable(shownText));
        // Every sample has a later one at least a second on that shows more, up to the end.
        int windows = 0;
        for (qsizetype i = 0; i < samples.size(); ++i) {
            const auto later = std::find_if(samples.begin() + i, samples.end(),
                                            [&](const Sample& s) { return s.ms >= samples[i].ms + 1000; });
            if (later == samples.end()) break;
            ++windows;
            QVERIFY2(later->fraction > samples[i].fraction,
                     qPrintable(QStringLiteral("no rise from %1 ms to %2 ms at %3; reported: %4")
                                    .arg(samples[i].ms)
                                    .arg(later->ms)
                                    .arg(samples[i].fraction)
                                    .arg(shownText)));
        }
        int rises = 0;
        qint64 lastRise = 0;
        qint64 longestWithoutRise = 0;
        for (qsizetype i = 1; i < samples.size(); ++i) {
            if (samples[i].fraction <= samples[i - 1].fraction) continue;
            ++rises;
            longestWithoutRise = std::max(longestWithoutRise, samples[i].ms - lastRise);
            lastRise = samples[i].ms;
        }
        qInfo("pass of %lld ms: %lld samples, %d rose, longest %lld ms between rises, %.3f at the last sample",
              took, qlonglong(samples.size()), rises, longestWithoutRise, samples.isEmpty() ? 0.0 : samples.last().fraction);
        if (windows == 0) QSKIP("the pass ended within a second: nothing to sample on this machine");
    }

    // The first pass after a load with no full run measured, now or at an earlier start, has no
    // measure of how far it is: it reports nothing until its window is done (whisper.cpp's own
    // fraction), and the bar keeps showing work under way rather than a guess that ended near
    // full halfway through a pass or at half the bar when the text came.
    void progressPromisesNothingWithoutAMeasure()
    {
        const auto engine = scriptedEngine(m_dir, {" hello", " world"}, slowEncoder, WhisperEngine::Device::Cpu, 1);
        QVERIFY(engine);
        for (int chunk = 0; chunk < 2; ++chunk)  // live chunks measure fitted runs only
            QVERIFY(QCoro::waitFor(engine->transcribe(speech(2.0), std::nullopt, std::nullopt, WhisperEngine::AudioContext::Fitted)));
        QList<double> reported;
        FinalRetranscriber retranscriber;
        const auto text = QCoro::waitFor(retranscriber.retranscribe(speech(3.0), QStringLiteral("en"), {}, engine,
                                                                    [&](double fraction) { reported.append(fraction); }));
        QVERIFY(text);
        QCOMPARE(*text, QStringLiteral("Hello world"));
        QVERIFY2(!reported.isEmpty() && reported.last() == 1.0, qPrintable(toText(reported)));
        QVERIFY2(std::all_of(reported.begin(), reported.end(), [](double f) { return f >= 0.99; }), qPrintable(toText(reported)));
    }

    void appliesTheDictionaryThenCleansUp()
    {
        DictionaryConfig dictionary;
        DictionaryEntry entry;
        entry.from = QStringLiteral("WORLD");
        entry.to = QStringLiteral("there.  friend");
        dictionary.replacements = {entry};
        dictionary.promptTerms = {QStringLiteral("Parlanscribe")};
        FinalRetranscriber retranscriber;
        const auto text = QCoro::waitFor(retranscriber.retranscribe(speech(40.0), QStringLiteral("en"), dictionary, m_engine, {}));
        QVERIFY(text);
        QCOMPARE(*text, QStringLiteral("Hello there. Friend hello there. Friend"));
    }

    // whisper.cpp detects the language once over one long input; in windows it is detected in the
    // first and kept, or not at all when the live chunks found it. Prompts don't change with it.
    void theLanguageIsDetectedOnce_data()
    {
        QTest::addColumn<bool>("liveFoundIt");
        QTest::newRow("first window detects") << false;
        QTest::newRow("live chunks found it") << true;
    }
    void theLanguageIsDetectedOnce()
    {
        QFETCH(bool, liveFoundIt);
        const auto detected = QCoro::waitFor(m_engine->transcribeWithLanguage(speech(2.0), std::nullopt, std::nullopt));
        QVERIFY(detected && !detected->language.isEmpty());
        Log::Capture capture;
        FinalRetranscriber retranscriber;
        const auto text = QCoro::waitFor(retranscriber.retranscribe(
            speech(60.0), std::nullopt, {}, m_engine, {}, liveFoundIt ? std::optional(detected->language) : std::nullopt));
        QVERIFY(text);
        const QString asked = QStringLiteral("transcribeWithSegments called with language='%1'");
        const QStringList lines = capture.lines();
        QCOMPARE(lines.filter(asked.arg(QStringLiteral("nil"))).size(), liveFoundIt ? 0 : 1);
        QCOMPARE(lines.filter(asked.arg(detected->language)).size(), liveFoundIt ? 3 : 2);
    }

    void cancelStopsBeforeTheNextWindow()
    {
        FinalRetranscriber retranscriber;
        int windows = 0;
        const auto text = QCoro::waitFor(retranscriber.retranscribe(speech(90.0), std::nullopt, {}, m_engine, [&](double) {
            ++windows;
            retranscriber.cancel();
        }));
        QVERIFY(!text);
        QCOMPARE(text.error().kind, WhisperError::Kind::Aborted);
        QCOMPARE(windows, 1);
    }

    // Two passes on one engine, as a skipped dictation's completion and the next dictation's pass
    // share it: stopping the second, between the first's windows or within one, costs the first
    // nothing. Each of its windows is recognised once, and it gives its whole text.
    void anotherPassStoppedLeavesThisOneAlone()
    {
        const QString called = QStringLiteral("transcribeWithSegments called");
        qsizetype callsAlone = 0;
        Result<QString, WhisperError> alone = QString();
        {
            Log::Capture capture;
            FinalRetranscriber pass;
            alone = QCoro::waitFor(pass.retranscribe(speech(90.0), QStringLiteral("en"), {}, m_engine, {}));
            QVERIFY(alone);
            callsAlone = capture.lines().filter(called).size();
            QCOMPARE(callsAlone, 4);  // the last window is short
        }

        Log::Capture capture;
        FinalRetranscriber first, second;
        std::optional<QCoro::Task<Result<QString, WhisperError>>> secondTask;
        // Once the first window has ended the first pass asks for its second; then the other
        // pass starts behind it and is stopped.
        auto firstTask = first.retranscribe(speech(90.0), QStringLiteral("en"), {}, m_engine, [&](double fraction) {
            if (fraction < 0.25 || secondTask) return;
            QTimer::singleShot(0, [&] {
                secondTask = second.retranscribe(speech(10.0), QStringLiteral("en"), {}, m_engine, {});
                second.cancel();
            });
        });
        const auto text = QCoro::waitFor(firstTask);
        QVERIFY(secondTask);
        const auto stopped = QCoro::waitFor(*secondTask);
        QVERIFY2(text, qPrintable(text ? QString() : text.error().errorDescription()));
        QCOMPARE(*text, *alone);
        QVERIFY(!stopped && stopped.error().kind == WhisperError::Kind::Aborted);
        // The first pass's windows, each once, and the stopped pass's one call.
        QCOMPARE(capture.lines().filter(called).size(), callsAlone + 1);
    }

    void cancelAbortsTheRunningWindow()
    {
        FinalRetranscriber retranscriber;
        auto task = retranscriber.retranscribe(speech(30.0), std::nullopt, {}, m_engine, {});
        retranscriber.cancel();
        const auto text = QCoro::waitFor(task);
        QVERIFY(!text);
        QCOMPARE(text.error().kind, WhisperError::Kind::Aborted);
    }
};

QTEST_GUILESS_MAIN(FinalRetranscriberTest)
#include "FinalRetranscriberTest.moc"
