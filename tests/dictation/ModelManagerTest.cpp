#include "dictation/ModelManager.h"
#include "platform/crypto/Sha256.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <optional>

Q_DECLARE_METATYPE(LocalHttpServer::Response)
Q_DECLARE_METATYPE(ModelFileState)

namespace {

constexpr qint64 MiB = 1 << 20;

QByteArray pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return data;
}

// A test model served at /tiny/ggml-tiny-test.bin (2.5 MiB).
struct Fixture {
    TempHome home;
    LocalHttpServer server;
    QByteArray body = pattern(2 * MiB + MiB / 2);
    ModelInfo info;

    Fixture()
    {
        info.name = QStringLiteral("tiny-test");
        info.filename = QStringLiteral("ggml-tiny-test.bin");
        info.url = QUrl(QString::fromStdString(server.url("/tiny/ggml-tiny-test.bin")));
        info.expectedSHA256 = QString::fromStdString(Sha256::ofData(body.toStdString()));
        info.sizeBytes = body.size();
        // The application's start makes the data folder; the store only names it.
        QDir().mkpath(home.dataDirectory());
    }
    void serve(LocalHttpServer::Response response)
    {
        if (response.body.empty() && response.status == 200 && response.redirectTo.empty()) response.body = body.toStdString();
        server.setResponse("/tiny/ggml-tiny-test.bin", std::move(response));
    }
    int requests() const { return server.requestCount("/tiny/ggml-tiny-test.bin"); }
    // Everything in the data folder: the model file and the record of its check at most, never a
    // temporary file.
    QStringList dataFolder() const { return QDir(home.dataDirectory()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QStringList checkedModel() const { return {info.filename, info.filename + QStringLiteral(".verified")}; }
    static bool hashed(const Log::Capture& log) { return log.contains(QStringLiteral("Checking the model file: ggml-tiny-test.bin")); }
};

struct Outcome {
    Result<QString, ModelManagerError> result = unexpected(ModelManagerError{});
    QList<double> progress;
    bool progressOnMainThread = true;
    // What was told, in order: the fractions, and "start"/"end" where a download began and ended.
    QStringList told;
};

Outcome ensure(ModelManager& store, const ModelInfo& info)
{
    Outcome outcome;
    QThread* main = QThread::currentThread();
    auto onProgress = [&outcome, main](double fraction) {
        outcome.progress.append(fraction);
        outcome.told.append(QString::number(fraction));
        outcome.progressOnMainThread = outcome.progressOnMainThread && QThread::currentThread() == main;
    };
    const QMetaObject::Connection downloading = QObject::connect(&store, &ModelManager::downloadingChanged, [&outcome](bool begun) {
        outcome.told.append(begun ? QStringLiteral("start") : QStringLiteral("end"));
    });
    outcome.result = QCoro::waitFor(store.ensureModel(info, onProgress));
    // Reports are queued to the main thread; let the last ones arrive.
    QCoreApplication::processEvents();
    QObject::disconnect(downloading);
    return outcome;
}

}  // namespace

class ModelManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English));
        L10n::install(QLocale(QLocale::English));
    }

    // A download is told from before its first byte to its end, and its fraction follows the bytes
    // as they arrive (a report at least every 256 KiB, what one read of the transfer brings at
    // most; never two in one tenth of a percent), then 1.0 at the end.
    void downloadsVerifiesAndReportsProgress_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<bool>("redirect");
        QTest::addColumn<bool>("upperCaseDigest");
        QTest::addColumn<double>("whole");  // the bytes the fraction is of
        QTest::newRow("withLength") << LocalHttpServer::Response{} << false << false << double(2 * MiB + MiB / 2);
        // Without a length the catalogue's size is the total (5 MiB here); the end still reports 1.0.
        LocalHttpServer::Response chunked;
        chunked.chunked = true;
        QTest::newRow("withoutLength") << chunked << false << false << double(5 * MiB);
        QTest::newRow("redirected") << LocalHttpServer::Response{} << true << false << double(2 * MiB + MiB / 2);
        QTest::newRow("upperCaseDigest") << LocalHttpServer::Response{} << false << true << double(2 * MiB + MiB / 2);
    }

    void downloadsVerifiesAndReportsProgress()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(bool, redirect);
        QFETCH(bool, upperCaseDigest);
        QFETCH(double, whole);
        Fixture f;
        f.serve(response);
        if (redirect) {
            LocalHttpServer::Response moved;
            moved.status = 302;
            moved.redirectTo = "/tiny/ggml-tiny-test.bin";
            f.server.setResponse("/resolve/ggml-tiny-test.bin", moved);
            f.info.url = QUrl(QString::fromStdString(f.server.url("/resolve/ggml-tiny-test.bin")));
        }
        if (upperCaseDigest) f.info.expectedSHA256 = f.info.expectedSHA256.toUpper();
        f.info.sizeBytes = qint64(whole);

        ModelManager store;
        QCOMPARE(store.modelsDirectory(), f.home.dataDirectory());
        QVERIFY(!QCoro::waitFor(store.modelFileExists(f.info)));
        Outcome outcome = ensure(store, f.info);
        QVERIFY2(outcome.result, qPrintable(outcome.result ? QString() : outcome.result.error().detail));
        QCOMPARE(*outcome.result, QDir(f.home.dataDirectory()).filePath(f.info.filename));
        QCOMPARE(TestFiles::read(*outcome.result), f.body);
        QCOMPARE(outcome.told.first(), QStringLiteral("start"));
        QCOMPARE(outcome.told.last(), QStringLiteral("end"));
        QCOMPARE(outcome.told.count(QStringLiteral("start")) + outcome.told.count(QStringLiteral("end")), 2);
        QCOMPARE(outcome.progress.last(), 1.0);
        const double read = 256.0 * 1024 / whole;
        double before = 0;
        for (const double fraction : outcome.progress) {
            QVERIFY2(std::floor(fraction * 1000) > std::floor(before * 1000), qPrintable(outcome.told.join(' ')));
            // The end of a body shorter than its catalogue size jumps to 1.0.
            if (fraction < 1) QVERIFY2(fraction - before <= read + 1e-9, qPrintable(outcome.told.join(' ')));
            before = fraction;
        }
        QVERIFY(outcome.progressOnMainThread);
        QCOMPARE(f.dataFolder(), f.checkedModel());
        QVERIFY(QCoro::waitFor(store.modelFileExists(f.info)));
        f.info.sizeBytes = f.body.size();
        QCOMPARE(QCoro::waitFor(store.modelFileState(f.info)), ModelFileState::Verified);
    }

    void failedDownloadLeavesNoFile_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<bool>("wrongDigest");
        QTest::addColumn<ModelManagerError::Kind>("kind");
        QTest::addColumn<int>("transfer");  // the transfer's DownloadError::Kind, -1: none
        QTest::addColumn<int>("status");
        LocalHttpServer::Response notFound;
        notFound.status = 404;
        notFound.body = "<html>Repository not found</html>";
        const int httpStatus = int(DownloadError::Kind::HttpStatus);
        QTest::newRow("notFound") << notFound << false << ModelManagerError::Kind::DownloadFailed << httpStatus << 404;
        LocalHttpServer::Response serverError = notFound;
        serverError.status = 500;
        QTest::newRow("serverError") << serverError << false << ModelManagerError::Kind::DownloadFailed << httpStatus << 500;
        LocalHttpServer::Response truncated;
        truncated.closeAfterBytes = MiB + 10;
        QTest::newRow("truncated") << truncated << false << ModelManagerError::Kind::DownloadFailed
                                   << int(DownloadError::Kind::Truncated) << 0;
        QTest::newRow("wrongDigest") << LocalHttpServer::Response{} << true << ModelManagerError::Kind::ChecksumMismatch << -1 << 0;
    }

    void failedDownloadLeavesNoFile()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(bool, wrongDigest);
        QFETCH(ModelManagerError::Kind, kind);
        QFETCH(int, transfer);
        QFETCH(int, status);
        Fixture f;
        f.serve(response);
        if (wrongDigest) f.info.expectedSHA256 = QString::fromStdString(Sha256::ofData("another model"));

        ModelManager store;
        Outcome outcome = ensure(store, f.info);
        QVERIFY(!outcome.result);
        const ModelManagerError& error = outcome.result.error();
        QCOMPARE(error.kind, kind);
        QCOMPARE(error.download.has_value(), transfer >= 0);
        if (error.download) {
            QCOMPARE(int(error.download->kind), transfer);
            QCOMPARE(error.download->httpStatus, long(status));
        } else {
            QCOMPARE(error.detail, QStringLiteral("tiny-test"));
        }
        QVERIFY(f.dataFolder().isEmpty());
    }

    // A download cut short is told in the units sizes are shown in, of the whole, in the user's
    // language: never as a count of bytes.
    void cutShortDownloadIsToldInSizes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("told");
        QTest::newRow("en") << "en" << "The model could not be downloaded: the connection closed after 1.0 MB of 2.6 MB. "
                                       "Check the connection and try again.";
        QTest::newRow("ru") << "ru" << "Не удалось загрузить модель: соединение прервалось после 1,0 МБ из 2,6 МБ. "
                                       "Проверьте подключение и попробуйте ещё раз.";
        QTest::newRow("es") << "es" << "No se pudo descargar el modelo: la conexión se cerró tras 1,0 MB de 2,6 MB. "
                                       "Compruebe la conexión e inténtelo de nuevo.";
    }
    void cutShortDownloadIsToldInSizes()
    {
        QFETCH(QString, language);
        QFETCH(QString, told);
        Fixture f;
        LocalHttpServer::Response truncated;
        truncated.closeAfterBytes = MiB + 10;
        f.serve(truncated);
        ModelManager store;
        const Outcome outcome = ensure(store, f.info);
        QVERIFY(!outcome.result);
        QVERIFY(outcome.result.error().download);
        QCOMPARE(outcome.result.error().download->received, MiB + 10);
        QCOMPARE(outcome.result.error().download->total, f.body.size());

        const QLocale locale(language);
        QLocale::setDefault(locale);
        L10n::install(locale);
        const auto english = qScopeGuard([] {
            QLocale::setDefault(QLocale(QLocale::English));
            L10n::install(QLocale(QLocale::English));
        });
        QCOMPARE(outcome.result.error().errorDescription(), told);
    }

    // What a file found under the model's name is told as before it is hashed, and what its
    // check then does: one of another size than the catalogue's is not the model; one of that
    // size is checked, and replaced only when damaged.
    void existingFile_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<bool>("withDigest");
        QTest::addColumn<ModelFileState>("told");
        QTest::addColumn<int>("requests");
        Fixture reference;
        QByteArray damaged = reference.body;
        damaged.replace(MiB, 256 * 1024, QByteArray(256 * 1024, '\0'));
        QTest::newRow("verifiedIsKept") << reference.body << true << ModelFileState::Unchecked << 0;
        QTest::newRow("damagedOfTheRightSizeIsDownloadedAgain") << damaged << true << ModelFileState::Unchecked << 1;
        QTest::newRow("corruptIsDownloadedAgain") << QByteArray("half a model") << true << ModelFileState::Damaged << 1;
        QTest::newRow("emptyIsDownloadedAgain") << QByteArray() << true << ModelFileState::Damaged << 1;
        QTest::newRow("anyIsKeptWithoutDigest") << QByteArray("half a model") << false << ModelFileState::Verified << 0;
    }

    void existingFile()
    {
        QFETCH(QByteArray, existing);
        QFETCH(bool, withDigest);
        QFETCH(ModelFileState, told);
        QFETCH(int, requests);
        Fixture f;
        f.serve({});
        if (!withDigest) f.info.expectedSHA256.clear();
        ModelManager store;
        const QString path = store.modelPath(f.info);
        QVERIFY(TestFiles::write(path, existing));
        QCOMPARE(QCoro::waitFor(store.modelFileState(f.info)), told);

        Log::Capture log;
        Outcome outcome = ensure(store, f.info);
        QVERIFY(outcome.result);
        QCOMPARE(f.requests(), requests);
        QCOMPARE(TestFiles::read(path), requests == 0 ? existing : f.body);
        QCOMPARE(log.contains(QStringLiteral("Existing model failed checksum, re-downloading: tiny-test")), requests == 1);
        QCOMPARE(log.contains(QStringLiteral("Model already exists and verified: tiny-test")), requests == 0);
        QCOMPARE(QCoro::waitFor(store.modelFileState(f.info)), ModelFileState::Verified);
    }

    void failedDownloadKeepsThePresentModel()
    {
        Fixture f;
        LocalHttpServer::Response unavailable;
        unavailable.status = 503;
        f.serve(unavailable);
        ModelManager store;
        const QString path = store.modelPath(f.info);
        QVERIFY(TestFiles::write(path, "the model the user has"));

        Outcome outcome = ensure(store, f.info);
        QVERIFY(!outcome.result);
        QCOMPARE(f.requests(), 1);
        QCOMPARE(TestFiles::read(path), QByteArray("the model the user has"));
        QCOMPARE(f.dataFolder(), f.checkedModel());
        // The file is what failed: it is named, with the download's failure as the second cause.
        QCOMPARE(outcome.result.error().kind, ModelManagerError::Kind::FileNotExpected);
        QCOMPARE(outcome.result.error().detail, path);
        const QString message = outcome.result.error().errorDescription();
        QVERIFY2(message.startsWith(QStringLiteral("The file %1 is damaged or is not the expected model").arg(path))
                     && message.endsWith(QStringLiteral("The model could not be downloaded: 127.0.0.1 is busy or has a problem (HTTP 503). "
                                                        "Try again in a few minutes.")),
                 qPrintable(message));

        // The refusal is remembered: the next attempt does not hash the unchanged file again, and
        // the file is not one to load.
        QCOMPARE(QCoro::waitFor(store.modelFileState(f.info)), ModelFileState::Damaged);
        Log::Capture log;
        QVERIFY(!ensure(store, f.info).result);
        QVERIFY(!Fixture::hashed(log));
        QCOMPARE(f.requests(), 2);
    }

    // A file is hashed once and its digest kept beside it; a start after that trusts the record
    // while the file's size, times and inode are the recorded ones, and hashes a file that was
    // touched, rewritten (also in place with its modification time set back) or cut short (a
    // damaged one is then replaced), and one whose record lacks a field.
    void checkIsRememberedUntilTheFileChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("hashedAgain");
        QTest::addColumn<int>("requests");
        QTest::newRow("unchanged") << "none" << false << 0;
        QTest::newRow("touched") << "touch" << true << 0;
        QTest::newRow("rewritten, same size") << "rewrite" << true << 1;
        QTest::newRow("cut short") << "truncate" << true << 1;
        QTest::newRow("rewritten in place, time set back") << "inPlace" << true << 1;
        QTest::newRow("record without inode and change time") << "oldRecord" << true << 0;
    }
    void checkIsRememberedUntilTheFileChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, hashedAgain);
        QFETCH(int, requests);
        Fixture f;
        f.serve({});
        ModelManager store;
        const QString path = store.modelPath(f.info);
        QVERIFY(TestFiles::write(path, f.body));
        {
            Log::Capture log;
            QVERIFY(ensure(store, f.info).result);
            QVERIFY(Fixture::hashed(log));
            QCOMPARE(f.dataFolder(), f.checkedModel());
        }

        // Set apart from the recorded time explicitly: a rewrite may land in the same clock tick.
        QFile file(path);
        const QDateTime recorded = QFileInfo(path).lastModified();
        if (change == QLatin1String("rewrite")) QVERIFY(TestFiles::write(path, QByteArray(f.body.size(), 'r')));
        if (change == QLatin1String("truncate")) QVERIFY(TestFiles::write(path, f.body.left(f.body.size() / 2)));
        if (change == QLatin1String("inPlace")) {
            struct stat recordedStatus {};
            QVERIFY(::stat(QFile::encodeName(path).constData(), &recordedStatus) == 0);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(QByteArray(f.body.size(), 'r')), f.body.size());
            file.close();
            const timespec times[2] = {recordedStatus.st_atim, recordedStatus.st_mtim};
            // The status change time moves with the clock's tick: set the time back until it shows.
            const auto setBack = [&] {
                struct stat status {};
                return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0
                       && ::stat(QFile::encodeName(path).constData(), &status) == 0
                       && status.st_mtim.tv_sec == recordedStatus.st_mtim.tv_sec
                       && status.st_mtim.tv_nsec == recordedStatus.st_mtim.tv_nsec
                       && status.st_ino == recordedStatus.st_ino
                       && (status.st_ctim.tv_sec != recordedStatus.st_ctim.tv_sec
                           || status.st_ctim.tv_nsec != recordedStatus.st_ctim.tv_nsec);
            };
            QTRY_VERIFY(setBack());
        } else if (change == QLatin1String("oldRecord")) {
            const QString record = path + QStringLiteral(".verified");
            QJsonObject fields = QJsonDocument::fromJson(TestFiles::read(record)).object();
            QVERIFY(fields.contains(QStringLiteral("sha256")));
            fields.remove(QStringLiteral("inode"));
            fields.remove(QStringLiteral("changed"));
            QVERIFY(TestFiles::write(record, QJsonDocument(fields).toJson()));
        } else if (change != QLatin1String("none")) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(recorded.addSecs(-3600), QFileDevice::FileModificationTime));
            file.close();
        }

        Log::Capture log;
        QVERIFY(ensure(store, f.info).result);
        QCOMPARE(Fixture::hashed(log), hashedAgain);
        QCOMPARE(f.requests(), requests);
        QCOMPARE(TestFiles::read(path), f.body);
        // A replacement is recorded as it arrives: the start after it hashes nothing.
        Log::Capture next;
        QVERIFY(ensure(store, f.info).result);
        QVERIFY(!Fixture::hashed(next));
    }

    void destroyingTheStoreCancelsItsDownload()
    {
        Fixture f;
        LocalHttpServer::Response slow;
        slow.pieceSize = 64 * 1024;
        slow.delayPerPiece = std::chrono::milliseconds(40);  // 2.5 MiB in some 1.6 s
        f.serve(slow);
        auto store = std::make_unique<ModelManager>();
        QList<double> progress;
        auto task = store->ensureModel(f.info, [&progress](double fraction) { progress.append(fraction); });
        QTRY_VERIFY(!progress.isEmpty());
        store.reset();  // waits for the download, which ends at once

        const auto result = QCoro::waitFor(std::move(task));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ModelManagerError::Kind::DownloadFailed);
        QVERIFY(f.dataFolder().isEmpty());
    }

    void errorsReadAsCatalogueTexts()
    {
        const ModelManagerError mismatch{ModelManagerError::Kind::ChecksumMismatch, QStringLiteral("large-v3-turbo")};
        QVERIFY(mismatch.errorDescription().contains(QStringLiteral("large-v3-turbo")));
        QVERIFY(!mismatch.errorDescription().startsWith(QStringLiteral("modelError.")));
        const auto answered = [](long status) {
            return ModelManagerError{ModelManagerError::Kind::DownloadFailed, QStringLiteral("/data"),
                                     DownloadError{DownloadError::Kind::HttpStatus, status, "HTTP", 0, -1, "hub.example"}, 0};
        };
        const ModelManagerError failed = answered(404);
        QVERIFY(failed.errorDescription().contains(QStringLiteral("HTTP 404")));
        // Trying again is suggested only where it can help.
        const ModelManagerError interrupted = answered(503);
        QVERIFY(interrupted.errorDescription().contains(QStringLiteral("HTTP 503")));
        QVERIFY(interrupted.errorDescription().contains(QStringLiteral("Try again")));
        for (const ModelManagerError& final : {failed, mismatch})
            QVERIFY2(!final.errorDescription().contains(QStringLiteral("again"), Qt::CaseInsensitive),
                     qPrintable(final.errorDescription()));
        const ModelManagerError none{ModelManagerError::Kind::NoModelAvailable, {}};
        QVERIFY(!none.errorDescription().startsWith(QStringLiteral("modelError.")));
    }
};

QTEST_GUILESS_MAIN(ModelManagerTest)
#include "ModelManagerTest.moc"
