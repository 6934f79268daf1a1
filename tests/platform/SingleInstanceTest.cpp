// One running copy per user, on real lock files and local sockets: a later start in the same
// session brings the first forward, one in another session (another runtime folder) is told so,
// a holder that never listens does not answer, a silent connection is not held for good, and a
// flood of connections that exhausts the holder's descriptors does not leave it unreachable.
#include "platform/instance/SingleInstance.h"
#include "support/Sanitizers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// XDG_RUNTIME_DIR for a scope.
class RuntimeFolder final {
public:
    explicit RuntimeFolder(const QString& path) : m_old(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", path.toUtf8()); }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_old); }

private:
    QByteArray m_old;
};

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder(const QString& name)
    {
        QDir().mkpath(m_dir.filePath(name));
        return m_dir.filePath(name);
    }

private slots:
    void laterStart_data()
    {
        QTest::addColumn<QString>("holder");  // "instance", or "lock only": a process that holds the lock and never listens
        QTest::addColumn<bool>("sameSession");
        QTest::addColumn<int>("expected");
        QTest::newRow("same session") << "instance" << true << int(SingleInstance::Activation::Activated);
        QTest::newRow("other session") << "instance" << false << int(SingleInstance::Activation::OtherSession);
        QTest::newRow("holder never listens") << "lock only" << true << int(SingleInstance::Activation::NoAnswer);
    }
    void laterStart()
    {
        QFETCH(QString, holder);
        QFETCH(bool, sameSession);
        QFETCH(int, expected);
        const QString lock = m_dir.filePath(QStringLiteral("%1.lock").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));

        std::optional<SingleInstance> first;
        int heldFd = -1;
        {
            RuntimeFolder runtime(folder(QStringLiteral("session-a")));
            if (holder == QLatin1String("instance")) {
                first.emplace(lock);
                QCOMPARE(first->acquire(), SingleInstance::Role::Primary);
            } else {
                heldFd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                QVERIFY(heldFd >= 0 && ::flock(heldFd, LOCK_EX | LOCK_NB) == 0);
            }
        }
        std::optional<QSignalSpy> asked;
        if (first) asked.emplace(&*first, &SingleInstance::activationRequested);

        RuntimeFolder runtime(folder(sameSession ? QStringLiteral("session-a") : QStringLiteral("session-b")));
        SingleInstance second(lock);
        QCOMPARE(second.acquire(), SingleInstance::Role::Secondary);
        QCOMPARE(int(second.activateRunning(std::chrono::milliseconds(1500))), expected);
        if (asked) QTRY_COMPARE(asked->count(), expected == int(SingleInstance::Activation::Activated) ? 1 : 0);
        if (heldFd >= 0) ::close(heldFd);
        // Its socket ends with it.
        if (first) {
            const QString socket = first->socketPath();
            QVERIFY(QFileInfo::exists(socket));
            asked.reset();
            first.reset();
            QVERIFY(!QFileInfo::exists(socket));
        }
    }

    // Something else in the lock's place: a FIFO would hang a later start that reads the holder's
    // lines, a link would carry them into another file. It is moved aside untouched, a lock of
    // our own takes its place, and a later start reaches the holder.
    void lockThatIsNoFileIsKeptAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to a file") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("folder") << "folder";
    }
    void lockThatIsNoFileIsKeptAside()
    {
        QFETCH(QString, kind);
        const QString home = folder(QStringLiteral("kept-") + kind);
        const QString lock = QDir(home).filePath(QStringLiteral("parlanscribe.lock"));
        const QString target = m_dir.filePath(QStringLiteral("target-") + kind);
        const QByteArray path = QFile::encodeName(lock);
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkpath(lock));
        if (kind == QLatin1String("link")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the user's") == 10);
        }
        if (kind.contains(QLatin1String("link")) || kind == QLatin1String("dangling")) QVERIFY(QFile::link(target, lock));

        RuntimeFolder runtime(folder(QStringLiteral("session-kept")));
        SingleInstance first(lock);
        QCOMPARE(first.acquire(), SingleInstance::Role::Primary);
        QVERIFY(first.keptAsideAs());
        QVERIFY(first.unguardedReason().isEmpty());
        const QStringList aside = QDir(home).entryList({QStringLiteral("parlanscribe.lock.invalid-*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(aside, QStringList{*first.keptAsideAs()});
        QVERIFY(QFileInfo(lock).isFile() && !QFileInfo(lock).isSymLink());
        if (kind == QLatin1String("link")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("the user's"));
        }
        if (kind == QLatin1String("dangling")) QVERIFY(!QFileInfo::exists(target));

        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        SingleInstance second(lock);
        QCOMPARE(second.acquire(), SingleInstance::Role::Secondary);
        QCOMPARE(int(second.activateRunning(std::chrono::milliseconds(3000))), int(SingleInstance::Activation::Activated));
        QTRY_COMPARE(asked.count(), 1);
    }

    // A connection that never asks (or asks only in part) is closed after a short while.
    void silentConnectionsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a request") << QByteArray("activ");
    }
    void silentConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        RuntimeFolder runtime(folder(QStringLiteral("session-idle")));
        SingleInstance instance(m_dir.filePath(QStringLiteral("idle-%1.lock").arg(sent.size())));
        QCOMPARE(instance.acquire(), SingleInstance::Role::Primary);
        QSignalSpy asked(&instance, &SingleInstance::activationRequested);
        QLocalSocket client;
        QSignalSpy closed(&client, &QLocalSocket::disconnected);
        client.connectToServer(instance.socketPath());
        QVERIFY(client.waitForConnected(5000));
        if (!sent.isEmpty()) {
            client.write(sent);
            client.flush();
        }
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
        QCOMPARE(asked.count(), 0);
    }

    // More connections at once than the holder has descriptors for: an accept fails, which
    // closes the server's socket. Once the flood is over, a later start reaches it again.
    void floodOfConnectionsLeavesItReachable()
    {
        // UBSan probes memory through a pipe before it reads a vtable: at the descriptor limit
        // it reports every object as damaged.
        if (kBuiltWithSanitizers) QSKIP("the sanitizers need descriptors of their own");
        RuntimeFolder runtime(folder(QStringLiteral("session-flood")));
        const QString lock = m_dir.filePath(QStringLiteral("flood.lock"));
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // its log, for a failure
        const auto stop = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished(10000);
        });
        QByteArray said;
        const auto output = [&] { return said += holder.readAllStandardOutput(); };
        holder.start(QStringLiteral(INSTANCE_HOLDER), {lock, QStringLiteral("32")});
        QTRY_VERIFY_WITH_TIMEOUT(output().contains("ready\n"), 30000);

        SingleInstance later(lock);
        // Fewer than the listening backlog holds, so none waits to be let in; more than the
        // holder's free descriptors.
        std::vector<std::unique_ptr<QLocalSocket>> flood;
        for (int i = 0; i < 48; ++i) {
            flood.push_back(std::make_unique<QLocalSocket>());
            flood.back()->connectToServer(later.socketPath());
        }
        // Each one ends: closed as silent, or dropped with the socket it waited on.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(flood.cbegin(), flood.cend(),
                                             [](const auto& socket) { return socket->state() == QLocalSocket::UnconnectedState; }),
                                 60000);

        QCOMPARE(later.acquire(), SingleInstance::Role::Secondary);
        QCOMPARE(later.activateRunning(std::chrono::seconds(15)), SingleInstance::Activation::Activated);
        QTRY_VERIFY_WITH_TIMEOUT(output().contains("activated\n"), 15000);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
