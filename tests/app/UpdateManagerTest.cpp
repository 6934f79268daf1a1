/*
 * Exercises the update check from feed to alert text. Most tests build an UpdateManager from a
 * feed address and the running version, point it at a local HTTP server, and then either await
 * check() for its result or call checkForUpdates() and wait for the checkFinished signal. Both
 * ways yield an UpdateCheckResult, holding the latest release or an UpdateError. The last test
 * uses no network: it hands such results straight to UpdateAlert::message.
 */
#include "app/UpdateAlert.h"
#include "base/L10n.h"
#include "dictation/ReleaseFeed.h"
#include "dictation/UpdateManager.h"
#include "support/LocalHttpServer.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

// Lets the test table hold UpdateError values, which addColumn and QFETCH pass through Qt's
// meta-type system.
Q_DECLARE_METATYPE(UpdateError)

namespace {
// The default path has to match the one the tests register on the server.
QUrl feedAt(const LocalHttpServer& server, const char* path = "/feed.json")
{
    return QUrl(QString::fromStdString(server.url(path)));
}
}  // namespace

class UpdateManagerTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test and fixes the language, so alert texts do not depend on the
    // desktop's locale.
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }

    void checkAgainstFeed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("updateAvailable");
        // Read only in rows that fail; successful rows carry UpdateError::network as a filler.
        QTest::addColumn<UpdateError>("error");

        // Values go into the JSON unescaped, so a row must not use quotes or backslashes in them.
        const auto feed = [](const char* version, const char* url) {
            return QStringLiteral("{\"version\":\"%1\",\"url\":\"%2\",\"notes\":\"ignored\"}").arg(version, url).toUtf8();
        };
        // Parts compare as numbers against the running 1.4.0: 10 is above 4, though as text
        // "1.10.0" would sort before "1.4.0".
        QTest::newRow("newer") << 200 << feed("1.10.0", "https://example.org/r/1.10") << true << true << UpdateError::network;
        // A missing part counts as zero, so 1.4 equals 1.4.0 and is no update.
        QTest::newRow("same, fewer parts") << 200 << feed("1.4", "https://example.org/r") << true << false << UpdateError::network;
        QTest::newRow("older") << 200 << feed("1.3.9", "https://example.org/r") << true << false << UpdateError::network;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << false << false << UpdateError::malformedFeed;
        QTest::newRow("version not a string") << 200 << QByteArray("{\"version\":2,\"url\":\"https://a.b/\"}") << false
                                              << false << UpdateError::malformedFeed;
        QTest::newRow("version with markup") << 200 << feed("2.0<b>", "https://example.org/r") << false << false
                                             << UpdateError::malformedFeed;
        // Version 9.0 would be an update, so only the link's scheme can make this row and the next
        // fail.
        QTest::newRow("file link") << 200 << feed("9.0", "file:///etc/passwd") << false << false << UpdateError::malformedFeed;
        QTest::newRow("script link") << 200 << feed("9.0", "javascript:alert(1)") << false << false
                                     << UpdateError::malformedFeed;
        QTest::newRow("oversized") << 200 << QByteArray(200 * 1024, ' ') << false << false << UpdateError::malformedFeed;
        // The body is a valid, newer feed, so the failure comes from the status alone.
        QTest::newRow("not found") << 404 << feed("9.0", "https://example.org/r") << false << false << UpdateError::network;
    }

    void checkAgainstFeed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        QFETCH(bool, updateAvailable);
        QFETCH(UpdateError, error);

        LocalHttpServer server;
        LocalHttpServer::Response response;
        response.status = status;
        response.body = body.toStdString();
        response.contentType = "application/json";
        server.setResponse("/feed.json", response);
        UpdateManager manager(feedAt(server), QStringLiteral("1.4.0"));
        const UpdateCheckResult result = QCoro::waitFor(manager.check());
        // One request per check, failed ones included: an error is not retried.
        QCOMPARE(server.requestCount("/feed.json"), 1);
        QCOMPARE(result.has_value(), succeeds);
        if (succeeds) {
            QCOMPARE(result->updateAvailable, updateAvailable);
            // The release is filled in even when it is not newer than the running version.
            QVERIFY(result->latest.link.scheme() == QLatin1String("https"));
        } else {
            QCOMPARE(result.error(), error);
        }
    }

    void canCheckFollowsLaunchAndRunningChecks()
    {
        LocalHttpServer server;
        server.setBody("/feed.json", "{\"version\":\"2.0\",\"url\":\"https://example.org/r\"}");
        UpdateManager manager(feedAt(server), QStringLiteral("1.0"));
        // Attached before start() so that the first change is counted too.
        QSignalSpy changes(&manager, &UpdateManager::canCheckForUpdatesChanged);
        QVERIFY(!manager.canCheckForUpdates());
        manager.start();
        QVERIFY(!manager.canCheckForUpdates());  // reported on a later turn of the event loop
        QTRY_VERIFY(manager.canCheckForUpdates());
        manager.start();                         // a second start changes nothing
        // Gives a stray second notification time to arrive before the count is compared.
        QTest::qWait(10);
        QCOMPARE(changes.count(), 1);

        QSignalSpy finished(&manager, &UpdateManager::checkFinished);
        manager.checkForUpdates();
        QVERIFY(!manager.canCheckForUpdates());  // entries are disabled while a check runs
        // A second check is turned down while the first runs, and the first still finishes
        // normally below.
        QCOMPARE(QCoro::waitFor(manager.check()).error(), UpdateError::busy);
        QTRY_COMPARE(finished.count(), 1);
        const auto result = finished.first().first().value<UpdateCheckResult>();
        QVERIFY(result && result->updateAvailable);
        QCOMPARE(result->latest.version, QStringLiteral("2.0"));
        QVERIFY(manager.canCheckForUpdates());
        // On after the start, off when the check begins, on again when it ends.
        QCOMPARE(changes.count(), 3);
    }

    void withoutFeedAddressNoCheckIsPossible_data()
    {
        QTest::addColumn<QUrl>("feed");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("not a web address") << QUrl(QStringLiteral("file:///tmp/feed.json"));
    }

    void withoutFeedAddressNoCheckIsPossible()
    {
        QFETCH(QUrl, feed);
        UpdateManager manager(feed, QStringLiteral("1.0"));
        manager.start();
        // start() reports on a later turn of the event loop; without this wait the next line would
        // pass before anything could have changed.
        QTest::qWait(20);
        QVERIFY(!manager.canCheckForUpdates());
        QCOMPARE(QCoro::waitFor(manager.check()).error(), UpdateError::noFeed);
    }

    void unreachableFeedIsANetworkError()
    {
        // Taken from a server that is destroyed at the end of the block, so the check addresses a
        // port that was just given up.
        int port;
        {
            LocalHttpServer gone;
            port = gone.port();
        }
        UpdateManager manager(QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port)), QStringLiteral("1.0"));
        QCOMPARE(QCoro::waitFor(manager.check()).error(), UpdateError::network);
    }

    void alertEscapesFeedValuesAndLinksTheReleasePage()
    {
        UpdateCheckResult newer = UpdateCheck{{QStringLiteral("2.1"), QUrl(QStringLiteral("https://example.org/r?a=1&b=<2>"))}, true};
        const auto message = UpdateAlert::message(newer, QStringLiteral("2.0"));
        QVERIFY(!message.isError);
        QVERIFY(message.text.contains(QStringLiteral("2.1")));
        // Two encodings meet here: the URL turns <2> into %3C2%3E, and HTML escaping turns the &
        // between the parameters into &amp;.
        QVERIFY(message.text.contains(QStringLiteral("href=\"https://example.org/r?a=1&amp;b=%3C2%3E\"")));
        const auto failed = UpdateAlert::message(UpdateCheckResult(unexpected(UpdateError::network)), QStringLiteral("2.0"));
        QVERIFY(failed.isError);
        QVERIFY(!failed.text.startsWith(QLatin1String("update.")));  // a catalogue text, not the key
    }
};

QTEST_MAIN(UpdateManagerTest)
#include "UpdateManagerTest.moc"
