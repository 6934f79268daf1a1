// The final re-transcription on real whisper.cpp with a scripted model: windows, progress,
// dictionary and clean-up, cancellation and errors.
#include "dictation/FinalRetranscriber.h"

#include "ScriptedEngineTestCase.h"
#include "base/Log.h"

#include <QCoroTask>
#include <QTest>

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
        QTest::newRow("one call") << qsizetype(480000) << QList<double>{} << "Hello world";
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
        QCOMPARE(reported.size(), progress.size());
        for (qsizetype i = 0; i < progress.size(); ++i) QVERIFY(qFuzzyCompare(reported[i], progress[i]));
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
