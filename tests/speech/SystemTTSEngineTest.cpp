// The system engine's own logic over a recording synthesiser: utterances, generations, state,
// highlight mapping, voices and the values it derives from the settings.
#include "base/L10n.h"
#include "platform/synth/RecordingSpeechSynthesizer.h"
#include "speech/SystemTTSEngine.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Quality 1 is the plain grade, for which the engine gives no label; 2 and 3 are the better ones.
SpeechVoice makeVoice(const QString& id, const QString& name, const QString& language, int quality = 1, bool personal = false)
{
    return SpeechVoice{id, name, language, quality, personal};
}

}  // namespace

// Each test builds an engine over a recording synthesiser, reads what was queued, and then plays
// the synthesiser's part by calling finish and willSpeak with the queued ids. The engine may take
// these reports in later through the event loop, so their effects are awaited with the QTRY
// macros, and the absence of an effect is checked after a short wait.
class SystemTTSEngineTest : public QObject {
    Q_OBJECT

    RecordingSpeechSynthesizer* m_synth = nullptr;

    // Each engine gets a fresh synthesiser with three voices, and m_synth then points to that one.
    // The engine owns it, so m_synth must not be used after the engine is gone.
    std::unique_ptr<SystemTTSEngine> makeEngine()
    {
        auto engine = std::make_unique<SystemTTSEngine>([this](SpeechSynthesizer::Callbacks callbacks) {
            auto synth = std::make_unique<RecordingSpeechSynthesizer>(std::move(callbacks));
            // The American voice is listed before the British one, and it is the one the tests
            // expect when no English voice is stored.
            synth->installed = {makeVoice("gmw/en-US", "English (America)", "en-us"), makeVoice("zle/ru", "Russian", "ru"),
                                makeVoice("gmw/en", "English (Great Britain)", "en-gb")};
            m_synth = synth.get();
            return synth;
        });
        return engine;
    }

    // The order is rate, pitch, volume, pause, and the pause is in seconds: 0.5 becomes a break of
    // 500 ms.
    static UserSettings settingsWith(float rate, float pitch, float volume, float pause)
    {
        UserSettings settings;
        settings.ttsRate = rate;
        settings.ttsPitch = pitch;
        settings.ttsVolume = volume;
        settings.ttsParagraphPause = pause;
        return settings;
    }

private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void blankTextChangesNothing()
    {
        auto engine = makeEngine();
        engine->speak(QStringLiteral("Keep going"), QStringLiteral("en"), UserSettings());
        const int queued = static_cast<int>(m_synth->queued.size());
        // Consists of white space alone, line feeds included, so no paragraph is left after
        // trimming. The call must neither queue anything nor stop the speech already running.
        engine->speak(QStringLiteral(" \n\n\t "), std::nullopt, UserSettings());
        QCOMPARE(m_synth->queued.size(), queued);
        QCOMPARE(engine->spokenText(), QStringLiteral("Keep going"));
        QVERIFY(engine->isSpeaking());
    }

    void utterancesFollowParagraphsAndSettings()
    {
        auto engine = makeEngine();
        // One paragraph: the whole trimmed text, the user's values, no delay.
        engine->speak(QStringLiteral("  One line of text.\nStill the same.  "), QStringLiteral("en"), settingsWith(1.0f, 1.5f, 0.4f, 0.5f));
        QCOMPARE(m_synth->queued.size(), 1);
        // Copied, as the next speak replaces the queue it comes from.
        SpeechUtterance single = m_synth->queued[0].utterance;
        // The blanks at both ends are gone, while the single line feed stays inside the text: it
        // does not start a new paragraph.
        QCOMPARE(single.text, QStringLiteral("One line of text.\nStill the same."));
        QVERIFY(!single.isSSML);
        QCOMPARE(single.wordsPerMinute, 320);
        QCOMPARE(single.pitchMultiplier, 1.5f);
        QCOMPARE(single.volume, 0.4f);
        // The settings ask for a pause of 0.5 s, but with a single paragraph there is nothing to
        // separate, so no delay is set.
        QCOMPARE(single.postUtteranceDelay, 0.0);
        QCOMPARE(single.voiceIdentifier, QStringLiteral("gmw/en-US"));

        // Paragraphs with a pause: one SSML utterance that keeps the user's rate, pitch and volume.
        engine->speak(QStringLiteral("A\n\nB"), QStringLiteral("ru"), settingsWith(0.0f, 0.5f, 0.7f, 0.5f));
        // One and not two: the utterance of the earlier speak is no longer in the queue. The same
        // holds for the count of three further down.
        QCOMPARE(m_synth->queued.size(), 1);
        const SpeechUtterance ssml = m_synth->queued[0].utterance;
        QVERIFY(ssml.isSSML);
        QCOMPARE(ssml.text, QStringLiteral("<speak><p>A</p><break time=\"500ms\"/><p>B</p></speak>"));
        QCOMPARE(ssml.wordsPerMinute, 80);
        QCOMPARE(ssml.pitchMultiplier, 0.5f);
        QCOMPARE(ssml.volume, 0.7f);
        QCOMPARE(ssml.voiceIdentifier, QStringLiteral("zle/ru"));

        // No pause: one plain utterance per paragraph, the delay on all but the last.
        engine->speak(QStringLiteral("First\n\n\nSecond\n\nThird"), QStringLiteral("en"), settingsWith(0.5f, 1.0f, 1.0f, 0.0f));
        // The three line feeds after "First" count as one paragraph break and do not yield an
        // empty utterance.
        QCOMPARE(m_synth->queued.size(), 3);
        QCOMPARE(m_synth->queued[1].utterance.text, QStringLiteral("Second"));
        // The delay is the pause from the settings, here 0, so the first and the last utterance
        // carry the same value.
        QCOMPARE(m_synth->queued[0].utterance.postUtteranceDelay, 0.0);
        QCOMPARE(m_synth->queued[2].utterance.postUtteranceDelay, 0.0);
        QCOMPARE(m_synth->queued[1].utterance.wordsPerMinute, 200);
    }

    void makeSSML_data()
    {
        QTest::addColumn<QStringList>("paragraphs");
        QTest::addColumn<float>("pause");
        QTest::addColumn<QString>("document");
        QTest::newRow("two") << QStringList{"A", "B"} << 0.5f << "<speak><p>A</p><break time=\"500ms\"/><p>B</p></speak>";
        // 0.7f is slightly below 0.7: widened to double it is about 0.69999999, times 1000 gives
        // 699.99999, and the cast to an integer cuts that to 699. Rounding instead would give 700
        // and change the document.
        QTest::newRow("widened") << QStringList{"A", "B"} << 0.7f << "<speak><p>A</p><break time=\"699ms\"/><p>B</p></speak>";
        // The paragraphs stand between tags, so &, < and > are replaced, while quotation marks and
        // apostrophes may stay as they are.
        QTest::newRow("escaped") << QStringList{"x < y & z", "\"q\" 'r' >"} << 0.5f
                                 << "<speak><p>x &lt; y &amp; z</p><break time=\"500ms\"/><p>\"q\" 'r' &gt;</p></speak>";
        // A line feed at the head of a paragraph is kept, as dropping it would shift every later
        // offset in that paragraph.
        QTest::newRow("leadingLineFeed") << QStringList{"A", "\nB"} << 1.0f << "<speak><p>A</p><break time=\"1000ms\"/><p>\nB</p></speak>";
    }

    void makeSSML()
    {
        QFETCH(QStringList, paragraphs);
        QFETCH(float, pause);
        QFETCH(QString, document);
        // makeSSML takes whole milliseconds; the conversion from the setting's seconds happens
        // here.
        QCOMPARE(SystemTTSEngine::makeSSML(paragraphs, static_cast<qint64>(static_cast<double>(pause) * 1000.0)), document);
    }

    void wordsPerMinute_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<int>("wpm");
        QTest::newRow("default") << 0.5f << 200;
        QTest::newRow("slowest") << 0.0f << 80;
        QTest::newRow("fastest") << 1.0f << 320;
        QTest::newRow("beyond") << 1.5f << 400;
        QTest::newRow("negative") << -3.0f << 80;
        // The limit has to apply before the conversion to int, since converting a float this large
        // is undefined behaviour.
        QTest::newRow("huge") << 1e30f << 400;
    }

    void wordsPerMinute()
    {
        QFETCH(float, rate);
        QFETCH(int, wpm);
        QCOMPARE(SystemTTSEngine::wordsPerMinute(rate), wpm);
    }

    void generationsAndStop()
    {
        auto engine = makeEngine();
        engine->speak(QStringLiteral("Old text"), QStringLiteral("en"), UserSettings());
        // Ids are noted right after each speak, because the next one replaces the queue.
        const auto oldId = m_synth->queued[0].id;
        engine->speak(QStringLiteral("New text\n\nin two paragraphs"), QStringLiteral("en"), settingsWith(0.5f, 1, 1, 0));
        // Also shows that the very first speak, with nothing running, caused no stop.
        QCOMPARE(m_synth->stops, 1);  // the old text was stopped before the new one was queued
        const auto first = m_synth->queued[0].id, second = m_synth->queued[1].id;
        // The old utterance's finish must neither count for the new text nor end it.
        m_synth->finish(oldId);
        // One of two utterances is now finished. Had the old id been counted as well, the tally
        // would have reached two and ended the speech here.
        m_synth->finish(first);
        // Runs the event loop so that a wrongly accepted report would have taken effect before the
        // check.
        QTest::qWait(20);
        QVERIFY(engine->isSpeaking());
        m_synth->finish(second);
        QTRY_VERIFY(!engine->isSpeaking());
        QVERIFY(engine->spokenText().isEmpty());

        engine->speak(QStringLiteral("Stop me"), QStringLiteral("en"), UserSettings());
        const auto stopped = m_synth->queued[0].id;
        engine->pause();
        QVERIFY(engine->isPaused());
        engine->pause();  // already paused: nothing
        // A single resume must undo the pause although pause was called twice, so the calls are
        // not counted.
        engine->resume();
        QVERIFY(!engine->isPaused());
        engine->stop();
        QVERIFY(!engine->isSpeaking());
        engine->speak(QStringLiteral("Next one"), QStringLiteral("en"), UserSettings());
        // "Next one" is a single utterance, so counting this finish would end it at once.
        m_synth->finish(stopped);  // late report of the stopped text
        QTest::qWait(20);
        QVERIFY(engine->isSpeaking());
        QCOMPARE(engine->spokenText(), QStringLiteral("Next one"));
    }

    // Ranges come per utterance; the engine shades the right word of the whole spoken text.
    void highlightMapsUtteranceRangesOntoSpokenText()
    {
        auto engine = makeEngine();
        // Holds what makes offsets differ between SSML and spoken text: characters written as
        // entities, a paragraph break replaced by tags, and leading blanks in the second
        // paragraph.
        const QString text = QStringLiteral("Fish & chips\n\n  Second <one> here");
        engine->speak(text, QStringLiteral("en"), settingsWith(0.5f, 1, 1, 0.5f));
        // A reference into the queue, so it may be used only until the next speak.
        const auto& ssml = m_synth->queued[0];
        // In "<speak><p>Fish &amp; chips" the entity starts at 15, so the reported position 19 is
        // its semicolon. It must map to the single "&" at position 5 of the spoken text.
        const int entity = static_cast<int>(ssml.utterance.text.indexOf(QStringLiteral("&amp;")));
        m_synth->willSpeak(ssml.id, entity + 4, 1);  // the synthesiser reports an entity at its end
        QTRY_VERIFY(engine->highlightRange().has_value());
        QCOMPARE(engine->spokenText().mid(engine->highlightRange()->location, engine->highlightRange()->length), QStringLiteral("&"));
        const int second = static_cast<int>(ssml.utterance.text.indexOf(QStringLiteral("Second")));
        m_synth->willSpeak(ssml.id, second, 6);
        // Until the new report has been taken in, the highlight still shows the previous word;
        // hence the retry.
        QTRY_COMPARE(engine->spokenText().mid(engine->highlightRange()->location, engine->highlightRange()->length), QStringLiteral("Second"));
        // "<" takes four characters in the SSML and one in the spoken text, so this word fails if
        // entities earlier in its paragraph are not accounted for.
        const int one = static_cast<int>(ssml.utterance.text.indexOf(QStringLiteral("one")));
        m_synth->willSpeak(ssml.id, one, 3);
        QTRY_COMPARE(engine->spokenText().mid(engine->highlightRange()->location, engine->highlightRange()->length), QStringLiteral("one"));

        // Paragraph by paragraph: positions within the second paragraph.
        engine->speak(text, QStringLiteral("en"), settingsWith(0.5f, 1, 1, 0));
        QCOMPARE(m_synth->queued.size(), 2);
        // Position 0 of the second utterance stands for position 16 of the spoken text: 12
        // characters of the first paragraph, two line feeds and the two blanks before "Second".
        m_synth->willSpeak(m_synth->queued[1].id, 0, 6);
        QTRY_COMPARE(engine->spokenText().mid(engine->highlightRange()->location, engine->highlightRange()->length), QStringLiteral("Second"));
    }

    void voiceChoice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("voiceEN");
        QTest::addColumn<QString>("voiceRU");
        QTest::addColumn<QString>("expected");
        // The region part does not matter: "ru-RU" takes the Russian voice just as "ru" does.
        QTest::newRow("russianDefault") << "ru-RU" << "" << "" << "zle/ru";
        // The comparison is case-sensitive, so "RU" is treated like any language other than
        // Russian and gets the English default.
        QTest::newRow("upperCaseIsNotRussian") << "RU" << "" << "" << "gmw/en-US";
        // There are two stored voices, and a language other than Russian uses the English one. The
        // stored British voice is taken here, although the American one is installed first.
        QTest::newRow("spanishUsesEnglishSlot") << "es" << "gmw/en" << "zle/ru" << "gmw/en";
        // A stored voice that is no longer installed is passed over for the language's default, so
        // speech still has a voice.
        QTest::newRow("missingStoredVoice") << "ru" << "" << "gone/voice" << "zle/ru";
        QTest::newRow("none") << "" << "" << "" << "gmw/en-US";
    }

    void voiceChoice()
    {
        QFETCH(QString, language);
        QFETCH(QString, voiceEN);
        QFETCH(QString, voiceRU);
        QFETCH(QString, expected);
        auto engine = makeEngine();
        UserSettings settings;
        settings.ttsVoiceEN = voiceEN;
        settings.ttsVoiceRU = voiceRU;
        // An empty language in the table stands for none given.
        const auto voice = engine->voice(language.isEmpty() ? std::nullopt : std::optional(language), settings);
        QVERIFY(voice);
        QCOMPARE(voice->identifier, expected);
    }

    void voiceOrderAndLabels()
    {
        // The list is deliberately out of order, and the quality falls together with the personal
        // mark in "x", so the sort and the labels must each decide which of the two counts first.
        const QList<SpeechVoice> voices{makeVoice("z", "Z", "en-us", 3), makeVoice("a", "A", "en-gb", 2),
                                        makeVoice("x", "X", "en-us", 2, true), makeVoice("y", "Y", "en-au", 3),
                                        makeVoice("r", "R", "ru", 3)};
        QStringList order;
        for (const SpeechVoice& voice : SystemTTSEngine::orderedVoices(voices, QStringLiteral("en"))) order << voice.identifier;
        // The personal voice leads despite its lower quality, then come those of quality 3, then
        // quality 2; the Russian voice is dropped. The extra parentheses keep the commas in the
        // braces from splitting the macro's arguments.
        QCOMPARE(order, (QStringList{"x", "y", "z", "a"}));
        QVERIFY(!SystemTTSEngine::voiceQualityLabel(makeVoice("d", "D", "en", 1)));
        // This voice has quality 2 and is personal: the personal label wins over "enhanced".
        QCOMPARE(SystemTTSEngine::voiceQualityLabel(voices[2]), L10n::text("settings.tts.voiceQuality.personal"));
        QCOMPARE(SystemTTSEngine::voiceQualityLabel(voices[0]), L10n::text("settings.tts.voiceQuality.premium"));
        QCOMPARE(SystemTTSEngine::voiceQualityLabel(voices[1]), L10n::text("settings.tts.voiceQuality.enhanced"));
    }

    void detectLanguage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::newRow("english") << "The weather is lovely today and we are going for a long walk in the park." << "en";
        QTest::newRow("russian") << "Сегодня прекрасная погода, и мы идём на долгую прогулку в парк." << "ru";
        // Detection is not limited to the two languages that have voice settings of their own.
        QTest::newRow("spanish") << "Hoy hace un tiempo estupendo y vamos a dar un largo paseo por el parque." << "es";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("digits") << "12345 67890" << "";
    }

    void detectLanguage()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        // An empty string in the table stands for no result, as for empty text or text made up of
        // digits.
        QCOMPARE(SystemTTSEngine::detectLanguage(text).value_or(QString()), language);
    }
};

QTEST_GUILESS_MAIN(SystemTTSEngineTest)
#include "SystemTTSEngineTest.moc"
