// Desktop notifications through a real session bus: a private dbus-daemon, with this process
// playing the notification service on a connection of its own. The bus reads a configuration of
// its own with no service folders, so a notification daemon installed on the machine is never
// started in the service's place.
#include "platform/notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

namespace {

struct Received {
    QString app, icon, title, body;
    QVariantMap hints;
};

// What a notification daemon offers on the bus, enough to receive Notify.
class NotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<Received> received;

public slots:
    uint Notify(const QString& app, uint, const QString& icon, const QString& title, const QString& body,
                const QStringList&, const QVariantMap& hints, int)
    {
        received.append({app, icon, title, body, hints});
        return uint(received.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

}  // namespace

class DesktopNotifierTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Before the first use of the session bus in this process.
        QVERIFY(m_busFolder.isValid());
        const QString config = m_busFolder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                       .arg(m_busFolder.path().toHtmlEscaped())
                       .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY2(m_daemon.waitForStarted(5000), "dbus-daemon is missing");
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 5000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        m_daemon.terminate();
        QVERIFY(m_daemon.waitForFinished(60000));
    }

    // No daemon owns the name: the caller learns it must show the message itself.
    void withoutAServiceNothingIsSent()
    {
        const auto notifier = createDesktopNotifier(QStringLiteral("Parlanscribe"), QStringLiteral("parlanscribe"));
        QVERIFY(!notifier->notify(QStringLiteral("Title"), QStringLiteral("Body"), DesktopNotifier::Urgency::Normal));
    }

    void theServiceReceivesTitleBodyAndUrgency()
    {
        QDBusConnection server = QDBusConnection::connectToBus(m_address, QStringLiteral("notification-service"));
        NotificationService service;
        QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications")));

        const auto notifier = createDesktopNotifier(QStringLiteral("Parlanscribe"), QStringLiteral("parlanscribe"));
        QVERIFY(notifier->notify(QStringLiteral("Global hotkey unavailable"), QStringLiteral("Kept as a<b>&c.json"),
                                 DesktopNotifier::Urgency::Critical));
        QVERIFY(notifier->notify(QStringLiteral("Second"), QStringLiteral("Plain"), DesktopNotifier::Urgency::Normal));
        QTRY_COMPARE(service.received.size(), 2);

        const Received& first = service.received.at(0);
        QCOMPARE(first.app, QStringLiteral("Parlanscribe"));
        QCOMPARE(first.icon, QStringLiteral("parlanscribe"));
        QCOMPARE(first.title, QStringLiteral("Global hotkey unavailable"));
        // Servers may read markup: a file name shows as it is.
        QCOMPARE(first.body, QStringLiteral("Kept as a&lt;b&gt;&amp;c.json"));
        QCOMPARE(first.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(service.received.at(1).hints.value(QStringLiteral("urgency")).toInt(), 1);

        server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
    }

private:
    QTemporaryDir m_busFolder;
    QProcess m_daemon;
    QString m_address;
};

QTEST_GUILESS_MAIN(DesktopNotifierTest)
#include "DesktopNotifierTest.moc"
