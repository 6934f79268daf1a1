// The neural engine's adapter: chunking, caps, loading, generations and their cancellation, over a
// scripted model.
#include "ScriptedSpeechModel.h"
#include "base/L10n.h"
#include "speech/Qwen3TTSEngine.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

// Hands the test's own model to the engine as if it had just been loaded. The lambda holds a
// shared pointer, so model and test refer to one object: what the test sets beforehand is what the
// engine uses, and recorded calls can be read back afterwards.
Qwen3ModelLoader loaderOf(std::shared_ptr<ScriptedSpeechModel> model)
{
    return [model](const std::function<void(double)>& progress, const std::atomic<bool>&) -> Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError> {
        // Reports only half way, so the 1.0 that a test later reads from downloadProgress() cannot
        // have come from this loader.
        progress(0.5);
        return std::shared_ptr<Qwen3SpeechModel>(model);
    };
}

// Builds one sentence of exactly `characters` characters, full stop included, with a space at
// index 5 and every sixth one after it. It needs at least 2, because the first letter is
// overwritten in place.
QString sentence(int characters)
{
    QString text = QString(characters - 1, QLatin1Char('a'));
    for (int i = 5; i < text.size(); i += 6) text[i] = QLatin1Char(' ');
    text[0] = QLatin1Char('A');  // a capital after ". " is what makes a new sentence
    return text + QLatin1Char('.');
}

}  // namespace

// Each test builds its own engine around an injected loader, so no real voice is loaded.
// QCoro::waitFor runs the event loop until a coroutine ends; where two generations must overlap,
// the tasks are kept and awaited later.
class Qwen3TTSEngineTest : public QObject {
    Q_OBJECT
private slots:
    // The failed-load test compares a whole message, so the language must not depend on the
    // machine's locale.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void chunks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("chunks");
        // 40 + 1 for the space + 39 = 80 characters.
        const QString eighty = sentence(40) + QLatin1Char(' ') + sentence(39);
        QTest::newRow("80 characters stay whole") << eighty << QStringList{eighty};
        const QString a60 = sentence(60), b59 = sentence(59), b60 = sentence(60);
        // 60 + 1 + 59 = 120 still fits one chunk; the next row is one character longer, 121, and
        // splits between the sentences.
        QTest::newRow("60 + 59 pack into 120") << a60 + QLatin1Char(' ') + b59 << QStringList{a60 + QLatin1Char(' ') + b59};
        QTest::newRow("60 + 60 make two") << a60 + QLatin1Char(' ') + b60 << QStringList{a60, b60};
        const QString long300 = sentence(300);
        // A single sentence beyond 120 characters is kept whole rather than cut inside.
        QTest::newRow("one long sentence") << long300 << QStringList{long300};
    }

    void chunks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, chunks);
        QCOMPARE(Qwen3TTSEngine::splitIntoChunks(text, QStringLiteral("en")), chunks);
    }

    void capsAndLanguages_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("cap");
        QTest::addColumn<QString>("name");
        // The expected caps fit 2.4 tokens per character for the languages other than Chinese,
        // held between 100 and 500: 300 characters would give 720 and get 500, 10 would give 24
        // and get 100, 50 give 120.
        QTest::newRow("long") << 300 << "en" << 500 << "english";
        QTest::newRow("short") << 10 << "ru" << 100 << "russian";
        // Chinese gets more for the same length: 280 for 50 characters, or 5.6 each.
        QTest::newRow("chinese") << 50 << "zh-Hans" << 280 << "chinese";
        QTest::newRow("upperCase") << 50 << "EN" << 120 << "english";
        QTest::newRow("none") << 50 << "" << 120 << "english";
        QTest::newRow("other") << 50 << "pt-BR" << 120 << "portuguese";
    }

    void capsAndLanguages()
    {
        QFETCH(int, characters);
        QFETCH(QString, language);
        QFETCH(int, cap);
        QFETCH(QString, name);
        // An empty column means that no language was given, which the engine takes as nullopt, not
        // as an empty code.
        const std::optional<QString> code = language.isEmpty() ? std::nullopt : std::optional(language);
        QCOMPARE(Qwen3TTSEngine::tokenCap(QString(characters, QLatin1Char('x')), code), cap);
        QCOMPARE(Qwen3TTSEngine::languageName(code), name);
    }

    void loadsGeneratesAndRefusesWithoutModel()
    {
        auto model = std::make_shared<ScriptedSpeechModel>();
        model->speakers = {"aiden", "serena"};
        Qwen3TTSEngine engine(loaderOf(model));
        // Generating before loadModel() must end with an error instead of loading the model
        // implicitly.
        auto early = QCoro::waitFor(engine.generate(QStringLiteral("Hello"), std::nullopt, std::nullopt, 0.3f, 0.8f, 1.1f, 3.0f));
        QVERIFY(!early);
        QCOMPARE(early.error(), Qwen3TTSError::ModelNotLoaded);

        QVERIFY(QCoro::waitFor(engine.loadModel()));
        QVERIFY(engine.isModelLoaded());
        QCOMPARE(engine.downloadProgress(), 1.0);
        QCOMPARE(engine.speakerNames(), (QStringList{"aiden", "serena"}));
        QCOMPARE(model->warmUps.load(), 1);

        // Asked only after loading, so that ModelNotLoaded cannot hide the EmptyText answer.
        auto blank = QCoro::waitFor(engine.generate(QStringLiteral(" \n "), std::nullopt, std::nullopt, 0.3f, 0.8f, 1.1f, 3.0f));
        QCOMPARE(blank.error(), Qwen3TTSError::EmptyText);

        // 60 + 1 + 60 = 121 characters, one too many for a single chunk, so the model is called
        // twice.
        const QString text = sentence(60) + QLatin1Char(' ') + sentence(60);
        auto speech = QCoro::waitFor(engine.generate(text, QStringLiteral("ru"), std::nullopt, 0.25f, 0.7f, 1.2f, 4.0f));
        QVERIFY(speech);
        QCOMPARE(speech->sampleRate, 24000);
        // Each call returns 0.3 s at 24000 Hz, which is 7200 samples; the chunks are joined with
        // nothing added between them.
        QCOMPARE(speech->samples.size(), std::size_t(2 * 7200));
        const auto calls = model->callsSoFar();
        QCOMPARE(calls.size(), std::size_t(2));
        QCOMPARE(calls[0].language, std::string("russian"));
        QCOMPARE(calls[0].speaker, std::optional<std::string>("aiden"));  // the first speaker when none is chosen
        QCOMPARE(calls[0].sampling.topK, 50);
        // The cap follows the chunk and not the whole text: 60 characters give 144.
        QCOMPARE(calls[0].sampling.maxTokens, 144);
        QCOMPARE(calls[0].sampling.temperature, 0.25f);
        QVERIFY(!engine.isGenerating());
        QCOMPARE(engine.totalChunks(), 0);

        engine.unloadModel();
        QVERIFY(!engine.isModelLoaded());
    }

    // A newer generation cancels the older one, which must not reset the newer one's progress.
    void newerGenerationWinsAndKeepsItsState()
    {
        auto model = std::make_shared<ScriptedSpeechModel>();
        // 30 steps of 40 ms make about 1.2 s per chunk, so the first request is far from done when
        // the second arrives after 50 ms.
        model->steps = 30;
        model->stepMs = 40;  // the newer generation must still run when the older one has ended, even on a loaded machine
        Qwen3TTSEngine engine(loaderOf(model));
        QVERIFY(QCoro::waitFor(engine.loadModel()));
        // Created after loading and before the first request, so it counts exactly the changes of
        // the two generations.
        QSignalSpy generatingChanges(&engine, &Qwen3TTSEngine::isGeneratingChanged);
        auto first = engine.generate(QStringLiteral("First request"), QStringLiteral("en"), std::nullopt, 0.3f, 0.8f, 1.1f, 3.0f);
        QTest::qWait(50);
        // Two of these sentences would take 201 characters, so each becomes a chunk of its own,
        // three in all.
        const QString longText = sentence(100) + QLatin1Char(' ') + sentence(100) + QLatin1Char(' ') + sentence(100);
        auto second = engine.generate(longText, QStringLiteral("en"), std::nullopt, 0.3f, 0.8f, 1.1f, 3.0f);
        const auto firstResult = QCoro::waitFor(std::move(first));
        QVERIFY(!firstResult);
        QCOMPARE(firstResult.error(), Qwen3TTSError::Cancelled);
        // Checked right after the older task has ended, when a careless cleanup there would
        // already have cleared the newer one's state.
        QVERIFY(engine.isGenerating());
        // Polls, since the newer generation may not have set its chunk count yet.
        QTRY_COMPARE(engine.totalChunks(), 3);
        const auto secondResult = QCoro::waitFor(std::move(second));
        QVERIFY(secondResult);
        QCOMPARE(secondResult->samples.size(), std::size_t(3 * 7200));
        QVERIFY(!engine.isGenerating());
        QCOMPARE(generatingChanges.count(), 2);  // on once, off once: never idle between the two
    }

    void failedLoadKeepsTheError()
    {
        int attempts = 0;
        Qwen3TTSEngine engine([&attempts](const std::function<void(double)>&, const std::atomic<bool>&) -> Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError> {
            ++attempts;
            return unexpected(Qwen3LoadError{Qwen3LoadError::Kind::Unusable, "talker.weight: wrong shape", "/home/user/.cache/qwen3-speech"});
        });
        QVERIFY(!QCoro::waitFor(engine.loadModel()));
        // The message names the folder from the error but leaves out the technical detail about
        // the tensor.
        QCOMPARE(engine.error(), std::optional<QString>(QStringLiteral(
                                     "The neural voice's files in /home/user/.cache/qwen3-speech cannot be loaded: they are damaged or belong to "
                                     "another version. Delete that folder and download the voice again.")));
        QVERIFY(!engine.isDownloading());
        QVERIFY(!engine.isModelLoaded());

        // An engine built without a loader must fail with an error as well.
        Qwen3TTSEngine withoutModel;
        QVERIFY(!QCoro::waitFor(withoutModel.loadModel()));
        QVERIFY(withoutModel.error().has_value());
    }

    // Only a complete download counts, wherever the environment puts the cache.
    void downloadedMeansComplete()
    {
        TempHome home;
        const QByteArray old = qgetenv("QWEN3_CACHE_DIR");
        // Points the lookup into the temporary home, so a voice really downloaded on this machine
        // cannot change the answers.
        qputenv("QWEN3_CACHE_DIR", home.filePath(QStringLiteral("models")).toUtf8());
        const QString model = home.filePath(QStringLiteral("models/qwen3-speech/mlx-community_Qwen3-TTS-12Hz-0.6B-CustomVoice-4bit"));
        const QString tokenizer = home.filePath(QStringLiteral("models/qwen3-speech/Qwen_Qwen3-TTS-Tokenizer-12Hz"));
        QDir().mkpath(model);
        QVERIFY(!Qwen3TTSEngine::isModelDownloaded());  // an empty folder left by a failed download
        QVERIFY(TestFiles::writeModelFiles(model, {"config.json", "model.safetensors", "vocab.json", "merges.txt", "tokenizer_config.json"}));
        QVERIFY(!Qwen3TTSEngine::isModelDownloaded());  // the speech tokenizer is still missing
        QDir().mkpath(tokenizer);
        QVERIFY(TestFiles::writeModelFiles(tokenizer, {"config.json", "model.safetensors"}));
        QVERIFY(Qwen3TTSEngine::isModelDownloaded());
        qputenv("QWEN3_CACHE_DIR", old);
        // qgetenv gives an empty array for an unset variable, and putting that back would leave it
        // set but empty.
        if (old.isEmpty()) qunsetenv("QWEN3_CACHE_DIR");
    }
};

// The guiless main still provides the event loop that the waits need, without requiring a display.
QTEST_GUILESS_MAIN(Qwen3TTSEngineTest)
#include "Qwen3TTSEngineTest.moc"
