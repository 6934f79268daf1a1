// The settings window's model actions on a real store, a local HTTP server and a stand-in server
// process: what AppState shows while downloading, after failures, cancellation and deletion.
#include "ServerProcesses.h"
#include "TinyGguf.h"
#include "model/AppState.h"
#include "summarization/LLMDownloadHandlers.h"
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerManager.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"

#include <QCoroTask>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Drives LLMDownloadHandlers with a real AppState, model store and server manager, while a
// LocalHttpServer plays the hub. init() builds a fresh set for each test and cleanup() takes it
// down again. The tests of downloads and deletion start an action, check what AppState shows
// before the event loop turns, then wait for downloadFinished or deleteFinished and look at state,
// folder and request counts. Their spies are connected before the action, so no signal can slip
// by.
class LLMDownloadHandlersTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void downloadThenDeleteWithTheServerStoppedFirst();
    void failedDownloadShowsItsErrorUntilTheNextStart();
    void cancelEndsTheDownloadAtOnce();
    void secondDownloadWhileOneRunsIsIgnored();
    void deletingTheDownloadingModelEndsTheDownloadFirst();
    void refreshesFollowTheDiskAndTheChosenModel();

private:
    // The handlers act on the model chosen in the settings. Tests that use this leave the settings
    // alone, so the id must be the default choice of a new AppState; it must also be in the
    // catalogue, as the result is dereferenced unchecked.
    LLMModelInfo chosen() const { return *LLMModelInfo::find(QStringLiteral("qwen3-4b-q4km")); }
    // Only the path of the url, without host or port: the key under which LocalHttpServer keeps
    // answers and counts requests.
    std::string chosenPath() const { return chosen().url.path().toStdString(); }
    // Replaces the quick answer init() set. About 2 MiB in pieces of 64 KiB makes some 32 pieces,
    // at 50 ms each roughly 1.6 s, which leaves time to act while the download runs.
    void serveSlowly()
    {
        LocalHttpServer::Response slow;
        slow.body = tinyGguf(2 * 1024 * 1024, 'x');
        slow.pieceSize = 64 * 1024;
        slow.delayPerPiece = 50ms;
        m_server->setResponse(chosenPath(), slow);
    }

    // Declared in order of dependence: the handlers hold on to the state, the store and the server
    // manager, so they come last and are destroyed first.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<LLMModelManager> m_store;
    std::unique_ptr<LlamaServerManager> m_llama;
    std::unique_ptr<LLMDownloadHandlers> m_handlers;
};

void LLMDownloadHandlersTest::init()
{
    m_home = std::make_unique<TempHome>();
    m_server = std::make_unique<LocalHttpServer>();
    // The base url is known only once the local server exists, so this has to follow its
    // construction.
    qputenv("PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(m_server->baseUrl()));
    m_server->setBody(chosenPath(), tinyGguf(300 * 1024, 'm'));
    m_state = std::make_unique<AppState>();
    m_store = std::make_unique<LLMModelManager>(m_home->filePath(QStringLiteral("llm-models")));
    LlamaServerManager::Config config;
    config.executable = QStringLiteral(FAKE_LLAMA_SERVER);
    config.healthInterval = 50ms;
    m_llama = std::make_unique<LlamaServerManager>(config);
    m_handlers = std::make_unique<LLMDownloadHandlers>(*m_state, *m_store, *m_llama);
}

void LLMDownloadHandlersTest::cleanup()
{
    // Read while the manager still exists; after its destruction nothing could name the processes
    // that must be gone.
    const QList<qint64> pids = m_llama->liveProcessIds();
    // The handlers go before the objects they were given by reference.
    m_handlers.reset();
    m_llama.reset();
    QCOMPARE(aliveOf(pids), QList<qint64>());
    m_store.reset();
    m_state.reset();
    m_server.reset();
    qunsetenv("PARLANSCRIBE_HUB_URL");
    m_home.reset();
}

void LLMDownloadHandlersTest::downloadThenDeleteWithTheServerStoppedFirst()
{
    QSignalSpy finished(m_handlers.get(), &LLMDownloadHandlers::downloadFinished);
    m_handlers->downloadLLMModel();
    // No event loop turn lies between the call and this check, so the call itself must set the
    // downloading state and the zero progress.
    QVERIFY(m_state->isLLMDownloading());
    QCOMPARE(m_state->llmDownloadProgress(), 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30'000);
    QVERIFY(!m_state->isLLMDownloading());
    QVERIFY(m_state->isLLMDownloaded());
    QCOMPARE(m_state->llmDownloadProgress(), 1.0);
    QCOMPARE(m_state->downloadedLLMModelIds(), QSet<QString>{chosen().id});
    QCOMPARE(m_state->llmDownloadError(), std::nullopt);

    auto start = m_llama->start(*m_store->modelPath(chosen()));
    QVERIFY(QCoro::waitFor(std::move(start)));
    // Kept now, because the process is looked for again after the manager has let go of it.
    const qint64 serverPid = m_llama->processId();
    QSignalSpy deleted(m_handlers.get(), &LLMDownloadHandlers::deleteFinished);
    m_handlers->deleteLLMModel();
    QVERIFY(!m_llama->isRunning());  // stopped at once, before any file goes
    QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, 30'000);
    QVERIFY(!m_state->isLLMDownloaded());
    QVERIFY(m_state->downloadedLLMModelIds().isEmpty());
    QVERIFY(!m_store->modelPath(chosen()));
    // The manager may report the server stopped a little before the process has disappeared, hence
    // the polling.
    QTRY_VERIFY(!isProcessAlive(serverPid));
}

void LLMDownloadHandlersTest::failedDownloadShowsItsErrorUntilTheNextStart()
{
    LocalHttpServer::Response missing;
    missing.status = 404;
    m_server->setResponse(chosenPath(), missing);
    QSignalSpy finished(m_handlers.get(), &LLMDownloadHandlers::downloadFinished);
    m_handlers->downloadLLMModel();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30'000);
    QVERIFY(!m_state->isLLMDownloading());
    QVERIFY(!m_state->isLLMDownloaded());
    QVERIFY(m_state->llmDownloadError().has_value());
    QVERIFY(!m_state->llmDownloadError()->isEmpty());
    m_handlers->downloadLLMModel();
    // The old error must go within the call itself. The second request fails as well, but its
    // error cannot arrive before the event loop runs again.
    QCOMPARE(m_state->llmDownloadError(), std::nullopt);
    // Waits for the second failure too, so that no download is still running in cleanup().
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30'000);
}

void LLMDownloadHandlersTest::cancelEndsTheDownloadAtOnce()
{
    serveSlowly();
    QSignalSpy finished(m_handlers.get(), &LLMDownloadHandlers::downloadFinished);
    m_handlers->downloadLLMModel();
    // Some bytes must have arrived, or the cancellation would not hit a running transfer.
    QTRY_VERIFY(m_state->llmDownloadProgress() > 0.0);
    m_handlers->cancelLLMDownload();
    QVERIFY(!m_state->isLLMDownloading());
    // Taken right after the cancellation: reports still under way must not move the shown progress
    // while the end is awaited.
    const double progress = m_state->llmDownloadProgress();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30'000);
    QVERIFY(!m_state->isLLMDownloading());
    // A cancellation is not shown as a failure.
    QCOMPARE(m_state->llmDownloadError(), std::nullopt);
    QCOMPARE(m_state->llmDownloadProgress(), progress);
    QVERIFY(QDir(m_store->modelsDirectory()).entryList(QDir::Files).isEmpty());
}

void LLMDownloadHandlersTest::secondDownloadWhileOneRunsIsIgnored()
{
    serveSlowly();
    QSignalSpy finished(m_handlers.get(), &LLMDownloadHandlers::downloadFinished);
    m_handlers->downloadLLMModel();
    m_handlers->downloadLLMModel();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30'000);
    // Gives a wrongly started second download time to finish and be counted.
    QTest::qWait(100);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_server->requestCount(chosenPath()), 1);
    QVERIFY(m_state->isLLMDownloaded());
}

void LLMDownloadHandlersTest::deletingTheDownloadingModelEndsTheDownloadFirst()
{
    serveSlowly();
    QSignalSpy finished(m_handlers.get(), &LLMDownloadHandlers::downloadFinished);
    QSignalSpy deleted(m_handlers.get(), &LLMDownloadHandlers::deleteFinished);
    m_handlers->downloadLLMModel();
    QTRY_VERIFY(m_state->llmDownloadProgress() > 0.0);
    m_handlers->deleteLLMModel();
    QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, 30'000);
    // Compared without waiting: by the time the deletion reports its end, the download must
    // already have reported its own.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!m_state->isLLMDownloaded());
    QVERIFY(QDir(m_store->modelsDirectory()).entryList(QDir::Files).isEmpty());
}

void LLMDownloadHandlersTest::refreshesFollowTheDiskAndTheChosenModel()
{
    m_handlers->refreshLLMStatus();
    QVERIFY(!m_state->isLLMDownloaded());
    QVERIFY(m_state->downloadedLLMModelIds().isEmpty());

    QDir().mkpath(m_store->modelsDirectory());
    QFile other(QDir(m_store->modelsDirectory()).filePath(QStringLiteral("Qwen3-8B-Q4_K_M.gguf")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    // A tiny file will do, since the store goes by the GGUF structure and not by the catalogue's
    // size.
    other.write(QByteArray::fromStdString(tinyGguf(100, 'o')));
    other.close();
    m_handlers->refreshLLMStatus();
    // The folder is examined asynchronously, so the set of ids changes only some time after the
    // refresh call.
    QTRY_COMPARE(m_state->downloadedLLMModelIds(), QSet<QString>{QStringLiteral("qwen3-8b-q4km")});
    QVERIFY(!m_state->isLLMDownloaded());
    // Choosing that model makes it the downloaded one.
    m_state->updateSettings([](UserSettings& settings) { settings.llmModelId = QStringLiteral("qwen3-8b-q4km"); });
    // No refresh in between: the answer follows from the ids already known and the new choice.
    QVERIFY(m_state->isLLMDownloaded());

    // An id no catalogue row has: nothing to download or delete.
    m_state->updateSettings([](UserSettings& settings) { settings.llmModelId = QStringLiteral("gone"); });
    QVERIFY(!m_state->isLLMDownloaded());
    m_handlers->downloadLLMModel();
    QVERIFY(!m_state->isLLMDownloading());
    m_handlers->deleteLLMModel();
    QVERIFY(other.exists());
}

QTEST_GUILESS_MAIN(LLMDownloadHandlersTest)
#include "LLMDownloadHandlersTest.moc"
