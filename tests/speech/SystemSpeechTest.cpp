// Real speech: libespeak-ng renders into the test sound server's null sink, whose monitor is
// recorded to hear what was played; word reports are checked against the spoken text.
#include "base/L10n.h"
#include "speech/SystemTTSEngine.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstdlib>

namespace {

// Records the null sink's monitor for as long as it lives.
class MonitorRecording {
public:
    // Waits until the parec process runs, which is not yet the moment its first samples arrive;
    // callers therefore poll peak or bytes. 16-bit mono at 22050 Hz makes 44100 bytes a second.
    MonitorRecording()
    {
        m_process.start(QStringLiteral("parec"), {QStringLiteral("--device=test_speaker.monitor"), QStringLiteral("--format=s16le"),
                                                   QStringLiteral("--rate=22050"), QStringLiteral("--channels=1"), QStringLiteral("--raw")});
        m_started = m_process.waitForStarted(60000);
    }
    ~MonitorRecording() { stop(); }

    bool started() const { return m_started; }

    // The loudest sample heard so far.
    int peak()
    {
        // Adds whatever arrived since the last call and scans the whole recording again, so the
        // result can only grow and may be polled. Before any data it is 0.
        m_data += m_process.readAllStandardOutput();
        int loudest = 0;
        const auto* samples = reinterpret_cast<const qint16*>(m_data.constData());
        // Halving the size leaves out an odd last byte when a read ended in the middle of a
        // sample. Widening to int before abs keeps -32768 representable as 32768.
        for (qsizetype i = 0; i < m_data.size() / 2; ++i) loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
        return loudest;
    }
    // Counts bytes, two per sample, and takes in new data just as peak does.
    qsizetype bytes()
    {
        m_data += m_process.readAllStandardOutput();
        return m_data.size();
    }
    void stop()
    {
        // Makes a second call harmless, as the destructor calls stop too.
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
    QByteArray m_data;
    bool m_started = false;
};

// Connects and returns at once, when the list is still as the caller passed it. The words arrive
// later through the pointer while the engine speaks, so callers read their own list and ignore the
// return value.
QStringList highlightedWords(SystemTTSEngine& engine, QObject* context, QStringList* words)
{
    QObject::connect(&engine, &SystemTTSEngine::highlightRangeChanged, context, [&engine, words] {
        // A cleared highlight has no range and adds nothing. Each range is cut out of the whole
        // spoken text, so a wrong offset shows up as a wrong word.
        if (const auto range = engine.highlightRange()) words->append(engine.spokenText().mid(range->location, range->length));
    });
    return *words;
}

// Tells whether expected is a subsequence of heard; extra words in between do not matter. With
// heard "quick brown fox", "quick fox" matches at 0 and then at 2, while "fox quick" fails because
// the search for "quick" starts at 3.
bool inOrder(const QStringList& heard, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& word : expected) {
        at = heard.indexOf(word, at);
        if (at < 0) return false;
        // Moves past the match, so a word expected twice must also be heard twice.
        ++at;
    }
    return true;
}

}  // namespace

class SystemSpeechTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void speaksWithWordReportsAndSound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("pause");
        QTest::addColumn<QStringList>("words");
        // "The", "over" and the second "the" are left out of the expected list, which inOrder
        // allows.
        QTest::newRow("sentence") << "The quick brown fox jumps over the lazy dog." << 0.5f
                                  << QStringList{"quick", "brown", "fox", "jumps", "lazy", "dog"};
        QTest::newRow("paragraphsAsSSML") << "Fish & chips tonight.\n\nThe second paragraph follows." << 0.4f
                                          << QStringList{"Fish", "chips", "second", "paragraph", "follows"};
        // A pause of 0 makes the engine queue one utterance per paragraph, so the words of the
        // second paragraph check offsets that start anew.
        QTest::newRow("paragraphsOneByOne") << "First part here.\n\nThe second paragraph follows." << 0.0f
                                            << QStringList{"First", "part", "second", "paragraph", "follows"};
        QTest::newRow("russian") << "Привет, как дела? Всё хорошо." << 0.5f << QStringList{"Привет", "дела", "хорошо"};
    }

    void speaksWithWordReportsAndSound()
    {
        QFETCH(QString, text);
        QFETCH(float, pause);
        QFETCH(QStringList, words);
        SystemTTSEngine engine;
        QStringList heard;
        highlightedWords(engine, this, &heard);
        // Started before the speech, so that its sound falls within the recording.
        MonitorRecording recording;
        QVERIFY2(recording.started(), "parec did not start");
        UserSettings settings;
        settings.ttsParagraphPause = pause;
        // No language is passed in any row, the Russian one included.
        engine.speak(text, std::nullopt, settings);
        QVERIFY(engine.isSpeaking());
        QCOMPARE(engine.spokenText(), text.trimmed());
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isSpeaking(), 20000);
        QVERIFY2(inOrder(heard, words), qPrintable(heard.join(QLatin1Char('|'))));
        // Polled, because the monitor's data comes through another process and can arrive after
        // the engine has reported its end. 2000 is about 6 % of full scale, well above silence.
        QTRY_VERIFY_WITH_TIMEOUT(recording.peak() > 2000, 5000);
        QVERIFY(engine.spokenText().isEmpty());
        QVERIFY(!engine.highlightRange());
    }

    void stopSilencesAtOnceAndPauseHolds()
    {
        SystemTTSEngine engine;
        QStringList heard;
        highlightedWords(engine, this, &heard);
        // Repeated so that the speech is still going after the pause, the waits and the resume.
        const QString text = QStringLiteral("This is a long text that keeps on going for quite a while, sentence after sentence. ").repeated(6);
        engine.speak(text, QStringLiteral("en"), UserSettings());
        // Two reported words show that speech is under way, so the pause below interrupts
        // something.
        QTRY_VERIFY_WITH_TIMEOUT(heard.size() >= 2, 10000);

        engine.pause();
        QVERIFY(engine.isPaused());
        QTest::qWait(300);  // what the device held still plays out
        // Counted after the settling time, so that words from sound already handed to the device
        // are not held against the pause.
        const qsizetype whilePaused = heard.size();
        QTest::qWait(700);
        QCOMPARE(heard.size(), whilePaused);
        engine.resume();
        QTRY_VERIFY_WITH_TIMEOUT(heard.size() > whilePaused, 5000);

        engine.stop();
        QVERIFY(!engine.isSpeaking());
        QVERIFY(engine.spokenText().isEmpty());
        // Lets sound already in the device play out before the recording begins; the recording
        // must then be silent throughout.
        QTest::qWait(400);
        MonitorRecording after;
        QVERIFY2(after.started(), "parec did not start");
        // The amount is checked first because peak is also 0 for an empty recording, which would
        // let the next check pass without having heard anything.
        QTRY_VERIFY_WITH_TIMEOUT(after.bytes() > 22050, 10000);  // half a second heard after the stop
        QCOMPARE(after.peak(), 0);
        QVERIFY(!engine.isSpeaking());
    }
};

QTEST_GUILESS_MAIN(SystemSpeechTest)
#include "SystemSpeechTest.moc"
