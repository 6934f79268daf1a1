// The neural engine over the real speech model: a small generated model found complete in the
// model cache by the application's loader, speech, cancellation in mid-generation, and a failed
// download reaching the engine's error.
#include "Qwen3TTS/Qwen3TTSModel.h"
#include "TinySpeechModel.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "modelsupport/HuggingFaceDownloader.h"
#include "speech/Qwen3ModelAdapter.h"
#include "speech/Qwen3TTSEngine.h"
#include "support/DesktopLanguage.h"
#include "support/LocalHttpServer.h"
#include "support/TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <iostream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

fs::path cacheFolder(const QTemporaryDir& cache, const char* repository)
{
    return fs::path(cache.path().toStdString()) / Qwen3TTSEngine::kCacheFolder / HuggingFaceDownloader::sanitizedFolderName(repository);
}

// Takes over standard output, where the model tells its progress, and raises `flag` at the
// first progress line of its generation loop, so a cancellation lands in mid-generation. Only the
// synthesis thread writes while it is installed; the text is read once that has ended.
class CancelOnProgress final : public std::stringbuf {
public:
    explicit CancelOnProgress(CancelFlag flag) : m_flag(std::move(flag)), m_saved(std::cout.rdbuf(this)) {}
    ~CancelOnProgress() override { std::cout.rdbuf(m_saved); }

protected:
    int sync() override
    {
        const std::string text = str();
        if (text.find("  Talker: ") != std::string::npos && text.find(" tokens (~") != std::string::npos) m_flag.cancel();
        return 0;
    }

private:
    CancelFlag m_flag;
    std::streambuf* m_saved;
};

}  // namespace

class Qwen3ModelAdapterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        // Nothing may be fetched from the real hub: this one answers 404 to everything.
        qputenv("PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(m_hub.baseUrl()));
        qputenv("QWEN3_CACHE_DIR", m_cache.path().toUtf8());
        TinySpeechModel::write(cacheFolder(m_cache, Qwen3TTSEngine::kModelRepository),
                               cacheFolder(m_cache, Qwen3TTSEngine::kTokenizerRepository));
    }

    void cleanupTestCase()
    {
        qunsetenv("PARLANSCRIBE_HUB_URL");
        qunsetenv("QWEN3_CACHE_DIR");
    }

    // The engine's sampling, language, speaker and token cap reach the model as a direct call
    // with the same meaning would pass them.
    void loadsFromTheCacheAndSpeaks()
    {
        Qwen3TTSEngine engine(qwen3ModelLoader(TinySpeechModel::config(), 2));
        QList<double> progress;
        connect(&engine, &Qwen3TTSEngine::downloadProgressChanged, this, [&] { progress.append(engine.downloadProgress()); });
        const auto loaded = QCoro::waitFor(engine.loadModel());
        QVERIFY2(loaded, qPrintable(loaded ? QString() : loaded.error().message));
        QCOMPARE(progress, (QList<double>{0.05, 0.6, 0.7, 0.85, 0.95, 1.0}));  // complete folders: no download step
        QCOMPARE(engine.speakerNames(), (QStringList{"dylan", "vivian"}));

        // Greedy and never ending on its own: the chunk runs to its cap of 100 frames.
        const auto speech = QCoro::waitFor(
            engine.generate(QStringLiteral("HelloHello"), QStringLiteral("ru"), QStringLiteral("vivian"), 0.0f, 0.5f, 1.3f, -1e4f));
        QVERIFY(speech);
        QCOMPARE(speech->sampleRate, 24000);
        QCOMPARE(speech->samples.size(), std::size_t(100 * Qwen3TTSEngine::kSamplesPerFrame));

        auto reference = Qwen3TTSModel::fromFolders(cacheFolder(m_cache, Qwen3TTSEngine::kModelRepository),
                                                    cacheFolder(m_cache, Qwen3TTSEngine::kTokenizerRepository),
                                                    TinySpeechModel::config(), {}, 2);
        QVERIFY(reference);
        const std::vector<float> expected = (*reference)->synthesize("HelloHello", "russian", std::string("vivian"), std::nullopt,
                                                                     SamplingConfig(0.0f, 50, 0.5f, 1.3f, 100, -1e4f));
        QVERIFY(speech->samples == expected);
    }

    void cancelsInMidGeneration()
    {
        Qwen3TTSEngine engine(qwen3ModelLoader(TinySpeechModel::config(), 2));
        QVERIFY(QCoro::waitFor(engine.loadModel()));
        // One chunk of 300 characters: a cap of 500 frames, far beyond the cancellation.
        const CancelFlag flag;
        auto generation = engine.generate(QStringLiteral("Hello").repeated(60), QStringLiteral("en"), std::nullopt, 0.0f, 1.0f, 1.05f, -1e4f, flag);
        QVERIFY(engine.isGenerating());
        std::string out;
        {
            CancelOnProgress cancel(flag);
            const auto speech = QCoro::waitFor(std::move(generation));
            QVERIFY(!speech);
            QCOMPARE(speech.error(), Qwen3TTSError::Cancelled);
            out = cancel.str();
        }
        std::smatch stopped;
        QVERIFY2(std::regex_search(out, stopped, std::regex("  Talker: cancelled after (\\d+) tokens")), out.c_str());
        // The progress line comes after frame 51 on the synthesis thread itself: the very next
        // step sees the flag.
        QCOMPARE(std::stoi(stopped[1]), 51);
        QVERIFY2(out.find("skipping decode") != std::string::npos, out.c_str());
        QVERIFY(!engine.isGenerating());
    }

    // A failed download, and a cache that cannot be used, is the engine's error in the user's
    // language with what to do, the system's reason in it too; the loader's own English words
    // stay in the log.
    void failedDownloadBecomesTheEnginesError_data()
    {
        QTest::addColumn<QString>("setup");  // "404": the test's hub; "refused": nothing listens; "cache is a file"; "unsafe index"
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("told");  // %1: the folder named
        QTest::addColumn<QString>("logged");
        const QString download = QStringLiteral("Failed to download: config.json (");
        QTest::newRow("404, en") << "404" << "en"
            << "The neural voice could not be downloaded: 127.0.0.1 does not have the file (HTTP 404). Parlanscribe may need an update."
            << download;
        QTest::newRow("404, ru") << "404" << "ru"
            << "Не удалось загрузить нейронный голос: на 127.0.0.1 нет этого файла (HTTP 404). Возможно, Parlanscribe нужно обновить."
            << download;
        QTest::newRow("404, es") << "404" << "es"
            << "No se pudo descargar la voz neuronal: 127.0.0.1 no tiene el archivo (HTTP 404). Puede que Parlanscribe necesite una actualización."
            << download;
        QTest::newRow("refused, en") << "refused" << "en"
            << "The neural voice could not be downloaded: no connection to 127.0.0.1 could be made. Check that this computer is online "
               "and that no firewall blocks the connection, then try again."
            << download;
        QTest::newRow("refused, ru") << "refused" << "ru"
            << "Не удалось загрузить нейронный голос: не удалось подключиться к 127.0.0.1. Проверьте, что компьютер подключён к "
               "интернету и брандмауэр не блокирует соединение, и попробуйте ещё раз."
            << download;
        QTest::newRow("refused, es") << "refused" << "es"
            << "No se pudo descargar la voz neuronal: no se pudo conectar con 127.0.0.1. Compruebe que el equipo está conectado a "
               "internet y que ningún cortafuegos bloquea la conexión, e inténtelo de nuevo."
            << download;
        // A plain file where the cache's folder should be.
        const QString cache = QStringLiteral("Cannot use the model cache folder: %1: Not a directory");
        QTest::newRow("cache is a file, en") << "cache is a file" << "en"
            << "The neural voice cannot be kept in %1: Not a directory. Check that this folder can be made and written, or set "
               "QWEN3_CACHE_DIR to another folder."
            << cache;
        QTest::newRow("cache is a file, ru") << "cache is a file" << "ru"
            << "Нейронный голос нельзя сохранить в %1: Это не каталог. Проверьте, что эту папку можно создать и записать, или укажите "
               "другую папку в QWEN3_CACHE_DIR."
            << cache;
        QTest::newRow("cache is a file, es") << "cache is a file" << "es"
            << "La voz neuronal no se puede guardar en %1: No es un directorio. Compruebe que esa carpeta se puede crear y escribir, o "
               "indique otra carpeta en QWEN3_CACHE_DIR."
            << cache;
        // The hub's index names a file outside the model's folder.
        const QString unsafe = QStringLiteral("Refusing to write unsafe remote file name: ../evil.safetensors");
        QTest::newRow("unsafe index, en") << "unsafe index" << "en"
            << "The neural voice could not be downloaded: the model hub named a file that cannot be saved safely (../evil.safetensors). "
               "Parlanscribe may need an update."
            << unsafe;
        QTest::newRow("unsafe index, ru") << "unsafe index" << "ru"
            << "Не удалось загрузить нейронный голос: сервер моделей назвал файл, который нельзя безопасно сохранить "
               "(../evil.safetensors). Возможно, Parlanscribe нужно обновить."
            << unsafe;
        QTest::newRow("unsafe index, es") << "unsafe index" << "es"
            << "No se pudo descargar la voz neuronal: el servidor de modelos nombró un archivo que no se puede guardar de forma segura "
               "(../evil.safetensors). Puede que Parlanscribe necesite una actualización."
            << unsafe;
    }
    void failedDownloadBecomesTheEnginesError()
    {
        QFETCH(QString, setup);
        QFETCH(QString, language);
        QFETCH(QString, told);
        QFETCH(QString, logged);
        QTemporaryDir empty;
        qputenv("QWEN3_CACHE_DIR", empty.path().toUtf8());
        const std::string index = std::string("/") + Qwen3TTSEngine::kModelRepository + "/resolve/main/model.safetensors.index.json";
        const auto restore = qScopeGuard([this, &index] {
            qputenv("QWEN3_CACHE_DIR", m_cache.path().toUtf8());
            qputenv("PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(m_hub.baseUrl()));
            LocalHttpServer::Response gone;
            gone.status = 404;
            m_hub.setResponse(index, gone);
        });
        if (setup == QLatin1String("refused")) qputenv("PARLANSCRIBE_HUB_URL", "http://127.0.0.1:1");  // nothing listens there
        const QString folder = QDir(empty.path()).filePath(QString::fromLatin1(Qwen3TTSEngine::kCacheFolder));
        if (setup == QLatin1String("cache is a file")) QVERIFY(TestFiles::write(folder, "not a folder"));
        if (setup == QLatin1String("unsafe index")) m_hub.setBody(index, R"({"weight_map": {"talker.weight": "../evil.safetensors"}})");
        const QString named = QDir(folder).filePath(QString::fromStdString(HuggingFaceDownloader::sanitizedFolderName(Qwen3TTSEngine::kModelRepository)));
        const DesktopLanguage desktop(language);
        if (!desktop.active()) QSKIP("the language's locale could not be compiled here (localedef, package locales)");
        Log::Capture log;
        Qwen3TTSEngine engine(qwen3ModelLoader(TinySpeechModel::config(), 2));
        const auto loaded = QCoro::waitFor(engine.loadModel());
        QVERIFY(!loaded);
        QCOMPARE(engine.error(), std::optional<QString>(told.contains(QLatin1String("%1")) ? told.arg(named) : told));
        const QString line = QStringLiteral("Failed to load Qwen3-TTS: ") + (logged.contains(QLatin1String("%1")) ? logged.arg(named) : logged);
        QVERIFY2(log.contains(line), qPrintable(log.lines().join('\n')));
        QVERIFY(!engine.isModelLoaded());
        QVERIFY(!engine.isDownloading());
    }

    // Tearing the engine down in mid-download stops the transfer, leaves nothing of the file and
    // no work on Qt's global pool, which the application would wait for when it quits.
    void teardownDuringDownloadLeavesNothingRunning()
    {
        QTemporaryDir empty;
        qputenv("QWEN3_CACHE_DIR", empty.path().toUtf8());
        const std::string config = std::string("/") + Qwen3TTSEngine::kModelRepository + "/resolve/main/config.json";
        LocalHttpServer::Response slow;  // about 40 s to send in full
        slow.body = std::string(1 << 20, ' ') + "{}";
        slow.pieceSize = 4096;
        slow.delayPerPiece = std::chrono::milliseconds(150);
        m_hub.setResponse(config, slow);
        const int asked = m_hub.requestCount(config);
        auto engine = std::make_unique<Qwen3TTSEngine>(qwen3ModelLoader(TinySpeechModel::config(), 2));
        auto loading = engine->loadModel();
        QTRY_COMPARE_WITH_TIMEOUT(m_hub.requestCount(config), asked + 1, 20'000);
        engine.reset();
        const int stillRunning = QThreadPool::globalInstance()->activeThreadCount();
        const auto loaded = QCoro::waitFor(std::move(loading));
        LocalHttpServer::Response gone;
        gone.status = 404;
        m_hub.setResponse(config, gone);
        qputenv("QWEN3_CACHE_DIR", m_cache.path().toUtf8());
        QCOMPARE(stillRunning, 0);
        QVERIFY(!loaded);
        QVERIFY(loaded.error().cancelled);
        const fs::path folder = cacheFolder(empty, Qwen3TTSEngine::kModelRepository);
        QVERIFY(!fs::exists(folder / "config.json.part"));
        QVERIFY(!fs::exists(folder / "config.json"));
    }

private:
    QTemporaryDir m_cache;
    LocalHttpServer m_hub;
};

QTEST_GUILESS_MAIN(Qwen3ModelAdapterTest)
#include "Qwen3ModelAdapterTest.moc"
