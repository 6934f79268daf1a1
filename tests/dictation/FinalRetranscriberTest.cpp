// The final re-transcription on real whisper.cpp with a scripted model: windows, progress,
// dictionary and clean-up, cancellation and errors.
#include "dictation/FinalRetranscriber.h"

#include "ScriptedEngineTestCase.h"
#include "base/Log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTest>
#include <QThread>

#include <algorithm>

namespace {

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

    // A dictation is one window, where whisper.cpp reports nothing before its end: the progress
    // moves while the window is recognised all the same (against what the engine's last run of
    // that size took), rising, on the caller's thread, and reaches the end.
    void progressMovesWithinOneWindow()
    {
        // On the CPU, where a final pass takes seconds.
        const auto engine = scriptedEngine(m_dir, {" hello", " world"}, {}, WhisperEngine::Device::Cpu);
        QVERIFY(engine);
        FinalRetranscriber measuring;
        QVERIFY(QCoro::waitFor(measuring.retranscribe(speech(3.0), QStringLiteral("en"), {}, engine, {})));

        QList<double> reported;
        FinalRetranscriber retranscriber;
        const auto text = QCoro::waitFor(retranscriber.retranscribe(speech(3.0), QStringLiteral("en"), {}, engine,
                                                                    [&](double fraction) {
                                                                        QCOMPARE(QThread::currentThread(), qApp->thread());
                                                                        reported.append(fraction);
                                                                    }));
        QVERIFY(text);
        QCOMPARE(*text, QStringLiteral("Hello world"));
        const QString shown = toText(reported);
        QVERIFY2(std::any_of(reported.begin(), reported.end(), [](double f) { return f > 0 && f < 1; }), qPrintable(shown));
        QVERIFY2(std::is_sorted(reported.begin(), reported.end()), qPrintable(shown));
        QCOMPARE(reported.last(), 1.0);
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
