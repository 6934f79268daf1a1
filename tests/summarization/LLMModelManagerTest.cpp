// The summarisation-model store against a local HTTP server: sharded models, skipped parts,
// failures that must leave no file behind, answers that cannot be the model, files on disk that
// cannot be it, digests, cancellation, deletion, leftovers and permissions.
#include "TinyGguf.h"
#include "platform/crypto/Sha256.h"
#include "summarization/LLMModelManager.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace std::chrono_literals;

// Runs the store's downloads, checks and deletions against a LocalHttpServer and a folder under a
// temporary home. The subject is a catalogue model in two parts: init() serves m_part1 and m_part2
// at their url paths, and a test changes one answer or puts files in the folder first to provoke a
// case. download() drives the coroutine to its end, after which tests compare the result, the
// folder's contents and the request counts. Whole answers travel through data rows, which is why
// Response has to be a metatype.
Q_DECLARE_METATYPE(LocalHttpServer::Response)
Q_DECLARE_METATYPE(LLMModelManagerError::Kind)

class LLMModelManagerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void downloadsEveryPartOfAShardedModel();
    void skipsPartsAlreadyPresent();
    void failedDownloadsLeaveNoFile_data();
    void failedDownloadsLeaveNoFile();
    void checksDigestWhileStreamingAndOnDisk();
    void cancelInTheMiddleKeepsOnlyCompletedParts();
    void deletesEveryPresentPart();
    void refusesAnswersThatCannotBeTheFile_data();
    void refusesAnswersThatCannotBeTheFile();
    void presentFilesCountOnlyWhenWhole_data();
    void presentFilesCountOnlyWhenWhole();
    void leftoverPartGoesOnDeleteAndNextDownload();
    void folderAndFilesAreTheUsersAlone();

private:
    // Blocks the test but not its event loop: waitFor() keeps events running until the task ends,
    // so timers fire during a download. The callback keeps the bare progress pointer, so the list
    // must outlive the call; null means the reports are dropped.
    Result<QString, LLMModelManagerError> download(const LLMModelInfo& model, QList<double>* progress = nullptr,
                                                   CancellationToken cancel = {})
    {
        auto task = m_store->downloadModel(model, [progress](double f) { if (progress) progress->append(f); }, cancel);
        auto result = QCoro::waitFor(std::move(task));
        QCoreApplication::processEvents();  // deliver queued progress reports
        return result;
    }
    // Hidden files are listed too, so a leftover under a dotted name would show up. QDir sorts by
    // name by default, which lets tests compare against a list in fixed order.
    QStringList folderContents() const { return QDir(m_store->modelsDirectory()).entryList(QDir::Files | QDir::Hidden); }
    // allFiles()[0] is the main file, the one the model's own filename and expectedSHA256 speak
    // of; allFiles()[1] is the second part.
    LLMModelInfo sharded() const { return *LLMModelInfo::find(QStringLiteral("gpt-oss-120b-q4km")); }
    void serve(const LLMModelFile& file, const std::string& body) { m_server->setBody(file.url.path().toStdString(), body); }
    // Whether the store finds the catalogue model `id` whole, looking as the main thread does.
    bool present(const QString& id)
    {
        const auto found = QCoro::waitFor(m_store->findModel(id));
        // Two layers: the search can yield nothing at all, or it can finish without finding a
        // whole model. Both count as not present.
        return found && found->has_value();
    }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<LLMModelManager> m_store;
    QString pathOf(const LLMModelFile& file) const { return QDir(m_store->modelsDirectory()).filePath(file.filename); }

    // The two bodies differ in size and filling, so a part stored under the other's name would not
    // compare equal.
    std::string m_part1 = tinyGguf(3 * 1024 * 1024 + 17, 'a');
    std::string m_part2 = tinyGguf(1024 * 1024, 'b');
};

void LLMModelManagerTest::init()
{
    m_home = std::make_unique<TempHome>();
    m_server = std::make_unique<LocalHttpServer>();
    // Has to follow the server's construction, which settles the base url.
    qputenv("PARLANSCRIBE_HUB_URL", QByteArray::fromStdString(m_server->baseUrl()));
    m_store = std::make_unique<LLMModelManager>(m_home->filePath(QStringLiteral("llm-models")));
    // Both parts get a good answer here; a test that needs a failure overrides one of them with
    // setResponse().
    const QList<LLMModelFile> files = sharded().allFiles();
    serve(files[0], m_part1);
    serve(files[1], m_part2);
}

void LLMModelManagerTest::cleanup()
{
    m_store.reset();
    m_server.reset();
    qunsetenv("PARLANSCRIBE_HUB_URL");
    m_home.reset();
}

void LLMModelManagerTest::downloadsEveryPartOfAShardedModel()
{
    const LLMModelInfo model = sharded();
    QVERIFY(!m_store->modelPath(model));
    QList<double> progress;
    const auto path = download(model, &progress);
    // error() may be read only when the download failed, hence the condition around the message.
    QVERIFY2(path, path ? "" : qPrintable(path.error().detail));
    // A model in several parts is known by the path of its main file.
    QCOMPARE(*path, QDir(m_store->modelsDirectory()).filePath(model.filename));
    QCOMPARE(m_store->modelPath(model), std::optional<QString>(*path));
    QVERIFY(present(model.id));
    QCOMPARE(TestFiles::read(*path).toStdString(), m_part1);
    // Both parts lie directly in the folder, and nothing else does.
    QCOMPARE(folderContents(), (QStringList{"gpt-oss-120b-Q4_K_M-00001-of-00002.gguf", "gpt-oss-120b-Q4_K_M-00002-of-00002.gguf"}));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 1.0);
    // Progress runs over both parts together. If it started anew with the second part, the list
    // would not be sorted.
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    for (double value : progress) QVERIFY(value >= 0.0 && value <= 1.0);
}

void LLMModelManagerTest::skipsPartsAlreadyPresent()
{
    const LLMModelInfo model = sharded();
    QDir().mkpath(m_store->modelsDirectory());
    const QString first = QDir(m_store->modelsDirectory()).filePath(model.allFiles()[0].filename);
    // A whole GGUF file, though far smaller than the catalogue says. It must be kept, so its size
    // on disk is not held against the catalogue.
    const QByteArray present = QByteArray::fromStdString(tinyGguf(1000, 'p'));
    QVERIFY(TestFiles::write(first, present));
    QVERIFY(!m_store->modelPath(model));  // one part is not a model
    QList<double> progress;
    QVERIFY(download(model, &progress));
    // The present part is not even asked for; the missing one is fetched exactly once.
    QCOMPARE(m_server->requestCount(model.allFiles()[0].url.path().toStdString()), 0);
    QCOMPARE(m_server->requestCount(model.allFiles()[1].url.path().toStdString()), 1);
    QCOMPARE(TestFiles::read(first), present);
    // The present part counts with its catalogue size.
    const double firstShare = double(model.sizeBytes) / double(model.totalSizeBytes());
    // The first report already includes the skipped part. With catalogue sizes of 60 and 40,
    // progress would begin at 0.6 instead of 0.
    QCOMPARE(progress.first(), firstShare);
    QCOMPARE(progress.last(), 1.0);
}

void LLMModelManagerTest::failedDownloadsLeaveNoFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<int>("transfer");  // the transfer's DownloadError::Kind
    QTest::newRow("404") << 404 << false << int(DownloadError::Kind::HttpStatus);
    QTest::newRow("500") << 500 << false << int(DownloadError::Kind::HttpStatus);
    // The status is a good 200 here; the failure comes from the connection closing half way
    // through the body.
    QTest::newRow("body shorter than announced") << 200 << true << int(DownloadError::Kind::Truncated);
}

void LLMModelManagerTest::failedDownloadsLeaveNoFile()
{
    QFETCH(int, status);
    QFETCH(bool, truncate);
    QFETCH(int, transfer);
    const LLMModelInfo model = sharded();
    LocalHttpServer::Response response;
    response.status = status;
    response.body = m_part2;
    // The server still announces the full length but closes after half of it, so the transfer
    // itself can tell that bytes are missing.
    if (truncate) response.closeAfterBytes = m_part2.size() / 2;
    // Only the second part fails, which shows what happens to a first part that has already
    // completed.
    m_server->setResponse(model.allFiles()[1].url.path().toStdString(), response);
    const auto result = download(model);
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LLMModelManagerError::Kind::DownloadFailed);
    // For a failed transfer the detail names the file concerned, not the model.
    QCOMPARE(result.error().detail, model.allFiles()[1].filename);
    QVERIFY(result.error().download);
    QCOMPARE(int(result.error().download->kind), transfer);
    // A status is passed on only when it is the reason for the failure. The cut body came with 200
    // and yet reports 0.
    QCOMPARE(result.error().download->httpStatus, truncate ? 0L : long(status));
    // Cut short: told in sizes, of the part's whole, never as a count of bytes.
    if (truncate) {
        QCOMPARE(result.error().download->received, qint64(m_part2.size() / 2));
        QCOMPARE(result.error().download->total, qint64(m_part2.size()));
    }
    // The first part completed and stays; nothing of the failed one is in the folder.
    QCOMPARE(folderContents(), QStringList{model.allFiles()[0].filename});
    QVERIFY(!m_store->modelPath(model));
}

void LLMModelManagerTest::checksDigestWhileStreamingAndOnDisk()
{
    LLMModelInfo model = sharded();
    // The digest covers the main file alone, so it is taken from m_part1 and not from both parts.
    model.expectedSHA256 = QString::fromStdString(Sha256::ofData(m_part1)).toUpper();  // case does not matter
    QVERIFY(download(model));

    // A present main file is checked on disk: a damaged one takes every part with it.
    const QString main = QDir(m_store->modelsDirectory()).filePath(model.filename);
    // Well-formed GGUF with another filling: the structure gives nothing away, and only the digest
    // can tell that it is damaged.
    QVERIFY(TestFiles::write(main, QByteArray::fromStdString(tinyGguf(m_part1.size(), 'd'))));
    auto result = download(model);
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LLMModelManagerError::Kind::ChecksumMismatch);
    // For a wrong digest the detail is the model's name, as the whole model is given up and not a
    // single file.
    QCOMPARE(result.error().detail, model.name);
    // The second part was intact, but it goes along with the damaged main file.
    QVERIFY(folderContents().isEmpty());

    // A body that differs from the digest never lands, and the parts present before go too.
    QDir().mkpath(m_store->modelsDirectory());
    // With only the second part in place, the main file has to be fetched, so this time the digest
    // is checked on arriving data.
    QVERIFY(TestFiles::write(QDir(m_store->modelsDirectory()).filePath(model.allFiles()[1].filename), QByteArray::fromStdString(m_part2)));
    model.expectedSHA256 = QString(64, QLatin1Char('0'));
    result = download(model);
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LLMModelManagerError::Kind::ChecksumMismatch);
    QVERIFY(folderContents().isEmpty());
}

void LLMModelManagerTest::cancelInTheMiddleKeepsOnlyCompletedParts()
{
    const LLMModelInfo model = sharded();
    LocalHttpServer::Response slow;
    slow.body = m_part2;
    // About 1 MiB in pieces of 16 KiB makes some 64 pieces, at 50 ms each a little over 3 s.
    slow.pieceSize = 16 * 1024;
    slow.delayPerPiece = 50ms;
    m_server->setResponse(model.allFiles()[1].url.path().toStdString(), slow);
    CancellationSource cancel;
    QList<double> progress;
    // Cancelled once the second part has been asked for, whenever that is; it takes seconds to
    // arrive.
    QTimer poll;
    // The timer fires inside the event loop that download() runs while it waits, so the token is
    // cancelled in the middle of the transfer. Cancelling again on later ticks must do no harm.
    connect(&poll, &QTimer::timeout, [&] {
        if (m_server->requestCount(model.allFiles()[1].url.path().toStdString()) > 0) cancel.cancel();
    });
    // Looking every 20 ms leaves nearly all of those seconds for the cancellation to take effect.
    poll.start(20);
    const auto result = download(model, &progress, cancel.token());
    QVERIFY(!result);
    QVERIFY(result.error().isCancelled());
    // The part that had completed is worth keeping, as the next download skips it; of the second
    // part nothing may remain.
    QCOMPARE(folderContents(), QStringList{model.allFiles()[0].filename});

    // Cancelled before it begins: nothing is fetched.
    CancellationSource early;
    early.cancel();
    // The first half of the test has already asked for this part, so the count is compared with
    // its earlier value and not with zero. The first part lies on disk, so only this one could be
    // requested.
    const int before = m_server->requestCount(model.allFiles()[1].url.path().toStdString());
    QVERIFY(download(model, nullptr, early.token()).error().isCancelled());
    QCOMPARE(m_server->requestCount(model.allFiles()[1].url.path().toStdString()), before);
}

void LLMModelManagerTest::deletesEveryPresentPart()
{
    const LLMModelInfo model = sharded();
    QVERIFY(download(model));
    auto removal = m_store->deleteModel(model);
    QVERIFY(QCoro::waitFor(std::move(removal)));
    QVERIFY(folderContents().isEmpty());
    // The store must look at the disk again and not answer from what it knew before the deletion.
    QVERIFY(!present(model.id));
    // A model without files deletes fine; an unknown id is simply not downloaded.
    auto again = m_store->deleteModel(model);
    QVERIFY(QCoro::waitFor(std::move(again)));
    QVERIFY(!present(QStringLiteral("no-such-model")));
}

void LLMModelManagerTest::refusesAnswersThatCannotBeTheFile_data()
{
    QTest::addColumn<LocalHttpServer::Response>("response");
    const std::string whole = m_part2;
    const std::string size = std::to_string(whole.size());
    auto answer = [](std::string body, std::map<std::string, std::string> headers = {}) {
        LocalHttpServer::Response response;
        response.body = std::move(body);
        response.headers = std::move(headers);
        return response;
    };
    // Like a sign-in page that answers in place of the hub: status 200 and a complete body, but of
    // the wrong kind.
    LocalHttpServer::Response page = answer("<!DOCTYPE html><html><body>Sign in</body></html>");
    page.contentType = "text/html; charset=utf-8";
    QTest::newRow("web page with 200") << page;
    // Here the content type does not give the page away, so the body itself must.
    QTest::newRow("web page sent as a file") << answer("<html><body>Rate limited</body></html>");
    // The body is complete as far as HTTP goes, unlike a dropped connection. Only X-Linked-Size,
    // which names the whole size while half of it arrives, contradicts it.
    QTest::newRow("cut body, hub size") << answer(whole.substr(0, whole.size() / 2), {{"X-Linked-Size", size}});
    // Without that header the file's own structure must show that data is missing.
    QTest::newRow("cut body, no size") << answer(whole.substr(0, whole.size() / 2));
    QTest::newRow("oversized body, hub size") << answer(whole + std::string(4096, 'z'), {{"X-Linked-Size", size}});
    // Whatever follows the end of the model's data makes the file unusable, even when no header
    // told the size.
    QTest::newRow("oversized body, no size") << answer(whole + std::string(4096, 'z'));
    // Size and structure are right; the body differs only from the digest in the ETag, which is
    // that of the other part. The quotes belong to the header's syntax.
    QTest::newRow("wrong digest")
        << answer(whole, {{"X-Linked-Size", size}, {"X-Linked-ETag", "\"" + Sha256::ofData(m_part1) + "\""}});
}

void LLMModelManagerTest::refusesAnswersThatCannotBeTheFile()
{
    QFETCH(LocalHttpServer::Response, response);
    const LLMModelInfo model = sharded();
    m_server->setResponse(model.allFiles()[1].url.path().toStdString(), response);
    const auto result = download(model);
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LLMModelManagerError::Kind::DownloadFailed);
    QCOMPARE(result.error().detail, model.allFiles()[1].filename);
    // Rejected, not Truncated or HttpStatus: each transfer ended normally, and it was the content
    // that was refused.
    QVERIFY(result.error().download && result.error().download->kind == DownloadError::Kind::Rejected);
    // The completed first part stays; nothing of the refused one reaches the folder.
    QCOMPARE(folderContents(), QStringList{model.allFiles()[0].filename});
    QVERIFY(!m_store->modelPath(model));
    QVERIFY(!present(model.id));
}

void LLMModelManagerTest::presentFilesCountOnlyWhenWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray whole = QByteArray::fromStdString(m_part2);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not GGUF") << QByteArray("<html>not a model</html>");
    // The first four bytes alone must not pass for a model.
    QTest::newRow("only the magic") << QByteArray("GGUF");
    // The beginning of the file stays intact and only 4096 bytes at the end are missing, so a look
    // at the magic would not notice.
    QTest::newRow("cut off") << whole.left(whole.size() - 4096);
    // The size has to fit exactly: 4096 bytes too many are as bad as 4096 too few.
    QTest::newRow("bytes after the end") << whole + QByteArray(4096, 'z');
}

void LLMModelManagerTest::presentFilesCountOnlyWhenWhole()
{
    QFETCH(QByteArray, content);
    const LLMModelInfo model = sharded();
    QDir().mkpath(m_store->modelsDirectory());
    // The first part is whole, so the refusal below can only come from the second.
    QVERIFY(TestFiles::write(pathOf(model.allFiles()[0]), QByteArray::fromStdString(m_part1)));
    QVERIFY(TestFiles::write(pathOf(model.allFiles()[1]), content));
    QVERIFY(!m_store->modelPath(model));
    // Both ways of looking, the immediate modelPath() and the awaited findModel(), must agree.
    QVERIFY(!present(model.id));

    // The next download fetches the unusable part again and keeps the whole one.
    QVERIFY(download(model));
    QCOMPARE(m_server->requestCount(model.allFiles()[0].url.path().toStdString()), 0);
    QCOMPARE(m_server->requestCount(model.allFiles()[1].url.path().toStdString()), 1);
    // The bad content has been replaced completely, not continued or added to.
    QCOMPARE(TestFiles::read(pathOf(model.allFiles()[1])).toStdString(), m_part2);
    QVERIFY(present(model.id));
}

void LLMModelManagerTest::leftoverPartGoesOnDeleteAndNextDownload()
{
    const LLMModelInfo model = sharded();
    QVERIFY(download(model));
    // An unfinished transfer leaves the final name with ".part" added, so it is no catalogue file
    // and deletion must look for it separately.
    const QString leftover = pathOf(model.allFiles()[1]) + QStringLiteral(".part");
    QVERIFY(TestFiles::write(leftover, "interrupted"));
    auto removal = m_store->deleteModel(model);
    QVERIFY(QCoro::waitFor(std::move(removal)));
    QVERIFY(folderContents().isEmpty());

    // A download that stops before the file whose leftover lies there still clears it.
    QVERIFY(TestFiles::write(leftover, "interrupted"));
    LocalHttpServer::Response missing;
    missing.status = 404;
    // The first file fails, so the second is never reached. Its leftover can go only if the
    // download clears leftovers for all parts, not just for the one being fetched.
    m_server->setResponse(model.allFiles()[0].url.path().toStdString(), missing);
    QVERIFY(!download(model));
    QVERIFY(folderContents().isEmpty());
}

void LLMModelManagerTest::folderAndFilesAreTheUsersAlone()
{
    const LLMModelInfo model = sharded();
    // A folder an earlier version left open is closed too.
    QVERIFY(QDir().mkpath(m_store->modelsDirectory()));
    // Mode 0705: the owner may do everything, others may list and enter the folder.
    QVERIFY(QFile::setPermissions(m_store->modelsDirectory(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // With this common umask, newly created folders would usually get 0755 and files 0644. The
    // modes expected below therefore have to come from the store itself. The umask belongs to the
    // whole process, so the old one is put back before any check can leave the test.
    const mode_t before = ::umask(022);
    const auto path = download(model);
    ::umask(before);
    QVERIFY(path);
    auto modeOf = [](const QString& file) {
        // The mask drops the file type bits and keeps the permissions. If stat() fails the result
        // is 01000, which equals neither expected mode, so a missing file fails the comparison.
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 01000;
    };
    QCOMPARE(modeOf(m_store->modelsDirectory()), mode_t(0700));
    for (const LLMModelFile& file : model.allFiles()) QCOMPARE(modeOf(pathOf(file)), mode_t(0600));
}

QTEST_GUILESS_MAIN(LLMModelManagerTest)
#include "LLMModelManagerTest.moc"
