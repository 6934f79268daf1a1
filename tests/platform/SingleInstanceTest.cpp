// One running copy per user, on real lock files and local sockets: a later start in the same
// session brings the first forward, one in another session (another runtime folder) or beside a
// copy run as another user is told so, a holder that never listens does not answer, a silent
// connection is not held for good, and a flood of connections that exhausts the holder's
// descriptors does not leave it unreachable. Whatever is left in the lock's place that is not the
// user's alone is set aside unless a running copy holds it. The starts run without root's rights
// to any file (the tests run as root), as an ordinary user's would.
#include "platform/instance/SingleInstance.h"
#include "support/Sanitizers.h"
#include "support/WithoutRootsFileRights.h"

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
#include <sys/prctl.h>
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

// A user id nobody on the test machine has: the files of "another user".
constexpr uid_t kAnotherUser = 4242;

struct stat lookAt(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What was set aside beside `lock`.
QStringList keptBeside(const QString& lock)
{
    const QFileInfo info(lock);
    return info.dir().entryList({info.fileName() + QStringLiteral(".invalid-*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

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
        // "instance"; "lock only": a process that holds the lock and never listens; "another
        // user's": a copy run as that user (root, say) holds a lock file of that user's, unreadable
        // or readable by ours; "second name": the instance's own lock is given another name.
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("sameSession");
        QTest::addColumn<int>("expected");
        QTest::newRow("same session") << "instance" << true << int(SingleInstance::Activation::Activated);
        QTest::newRow("other session") << "instance" << false << int(SingleInstance::Activation::OtherSession);
        QTest::newRow("holder never listens") << "lock only" << true << int(SingleInstance::Activation::NoAnswer);
        QTest::newRow("copy run as another user, unreadable lock") << "another user's 0600" << true << int(SingleInstance::Activation::OtherUser);
        QTest::newRow("copy run as another user, readable lock") << "another user's 0644" << true << int(SingleInstance::Activation::OtherUser);
        QTest::newRow("running lock given a second name") << "second name" << true << int(SingleInstance::Activation::Activated);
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
            if (holder == QLatin1String("instance") || holder == QLatin1String("second name")) {
                first.emplace(lock);
                QCOMPARE(first->acquire(), SingleInstance::Role::Primary);
                if (holder == QLatin1String("second name"))
                    QCOMPARE(::link(QFile::encodeName(lock).constData(), QFile::encodeName(lock + QStringLiteral(".again")).constData()), 0);
            } else {
                heldFd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                QVERIFY(heldFd >= 0 && ::flock(heldFd, LOCK_EX | LOCK_NB) == 0);
                if (holder.startsWith(QLatin1String("another user's"))) {
                    const QByteArray holderLines = "4321\n/run/user/4242/parlanscribe-4242-0123456789abcdef.socket\n";
                    QVERIFY(::write(heldFd, holderLines.constData(), size_t(holderLines.size())) == holderLines.size());
                    QCOMPARE(::fchown(heldFd, kAnotherUser, kAnotherUser), 0);
                    QCOMPARE(::fchmod(heldFd, holder.endsWith(QLatin1String("0644")) ? 0644 : 0600), 0);
                }
            }
        }
        std::optional<QSignalSpy> asked;
        if (first) asked.emplace(&*first, &SingleInstance::activationRequested);
        const struct stat before = lookAt(lock);

        RuntimeFolder runtime(folder(sameSession ? QStringLiteral("session-a") : QStringLiteral("session-b")));
        SingleInstance second(lock);
        {
            const WithoutRootsFileRights rights;
            QCOMPARE(second.acquire(), SingleInstance::Role::Secondary);
            QCOMPARE(int(second.activateRunning(std::chrono::milliseconds(1500))), expected);
        }
        if (asked) QTRY_COMPARE(asked->count(), expected == int(SingleInstance::Activation::Activated) ? 1 : 0);
        // A lock a running copy holds is never moved, whoever's it is.
        QCOMPARE(keptBeside(lock), QStringList());
        QCOMPARE(lookAt(lock).st_ino, before.st_ino);
        QCOMPARE(lookAt(lock).st_uid, before.st_uid);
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

    // Something else in the lock's place, or a lock that is not the user's alone: a FIFO would hang
    // a later start that reads the holder's lines, a link would carry them into another file, and
    // so would a second name; another user's file the user may not write at all (a run as root
    // with the user's home leaves one). Nobody holds it: it is moved aside untouched, a private
    // lock of the user's own takes its place, and a later start reaches the holder.
    void lockNotTheUsersAloneIsKeptAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");  // of a planted file
        QTest::addColumn<int>("because");
        const int notAFile = int(InstanceLockFile::Aside::NotAFile);
        const int notTheUsersAlone = int(InstanceLockFile::Aside::NotTheUsersAlone);
        QTest::newRow("fifo") << "fifo" << 0600 << notAFile;
        QTest::newRow("link to a file") << "link" << 0600 << notAFile;
        QTest::newRow("dangling link") << "dangling" << 0600 << notAFile;
        QTest::newRow("folder") << "folder" << 0700 << notAFile;
        QTest::newRow("another user's fifo") << "another user's fifo" << 0600 << notAFile;
        QTest::newRow("another user's, unreadable") << "another user's" << 0600 << notTheUsersAlone;
        QTest::newRow("another user's, readable") << "another user's" << 0644 << notTheUsersAlone;
        QTest::newRow("another user's, without rights") << "another user's" << 0 << notTheUsersAlone;
        QTest::newRow("with a second name") << "second name" << 0600 << notTheUsersAlone;
        QTest::newRow("with a second name, read-only") << "second name" << 0400 << notTheUsersAlone;
        QTest::newRow("with a second name, without rights") << "second name" << 0 << notTheUsersAlone;
    }
    void lockNotTheUsersAloneIsKeptAside()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(int, because);
        const QString home = folder(QStringLiteral("kept-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        const QString lock = QDir(home).filePath(QStringLiteral("parlanscribe.lock"));
        const QString target = home + QStringLiteral("-target");
        const QByteArray path = QFile::encodeName(lock);
        const QByteArray left = "4321\n/run/user/4242/parlanscribe-4242-0123456789abcdef.socket\n";
        if (kind.endsWith(QLatin1String("fifo"))) QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkpath(lock));
        if (kind == QLatin1String("link")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the user's") == 10);
        }
        if (kind.contains(QLatin1String("link")) || kind == QLatin1String("dangling")) QVERIFY(QFile::link(target, lock));
        if (kind == QLatin1String("another user's") || kind == QLatin1String("second name")) {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(left) == left.size());
        }
        if (kind == QLatin1String("second name")) QCOMPARE(::link(path.constData(), QFile::encodeName(target).constData()), 0);
        if (kind.startsWith(QLatin1String("another user's"))) QCOMPARE(::lchown(path.constData(), kAnotherUser, kAnotherUser), 0);
        if (kind != QLatin1String("link") && !kind.contains(QLatin1String("dangling"))) QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        const struct stat planted = lookAt(lock);

        RuntimeFolder runtime(folder(QStringLiteral("session-kept")));
        SingleInstance first(lock);
        {
            const WithoutRootsFileRights rights;
            QCOMPARE(first.acquire(), SingleInstance::Role::Primary);
        }
        QVERIFY(first.keptAsideAs());
        QCOMPARE(int(first.keptAsideBecause()), because);
        QVERIFY(first.unguardedReason().isEmpty());
        QCOMPARE(keptBeside(lock), QStringList{*first.keptAsideAs()});
        // Kept as it was: the very file, its owner, mode and lines untouched.
        const QString kept = QDir(home).filePath(*first.keptAsideAs());
        const struct stat aside = lookAt(kept);
        QCOMPARE(aside.st_ino, planted.st_ino);
        QCOMPARE(aside.st_uid, planted.st_uid);
        QCOMPARE(aside.st_mode, planted.st_mode);
        if (S_ISREG(planted.st_mode)) QCOMPARE(contentOf(kept), left);
        // The new lock is the user's alone.
        const struct stat made = lookAt(lock);
        QVERIFY(S_ISREG(made.st_mode));
        QCOMPARE(made.st_uid, ::geteuid());
        QCOMPARE(made.st_mode & 07777, mode_t(0600));
        QCOMPARE(made.st_nlink, nlink_t(1));
        if (kind == QLatin1String("link")) QCOMPARE(contentOf(target), QByteArray("the user's"));
        if (kind == QLatin1String("second name")) QCOMPARE(contentOf(target), left);
        if (kind == QLatin1String("dangling")) QVERIFY(!QFileInfo::exists(target));

        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        SingleInstance second(lock);
        {
            const WithoutRootsFileRights rights;
            QCOMPARE(second.acquire(), SingleInstance::Role::Secondary);
            QCOMPARE(int(second.activateRunning(std::chrono::milliseconds(3000))), int(SingleInstance::Activation::Activated));
        }
        QTRY_COMPARE(asked.count(), 1);
    }

    // Starts at once beside a lock that is not the user's alone: each may find it, but only one
    // moves it, and one copy runs.
    void startsAtOnceBesideALockNotTheUsersAloneLeaveOneRunning_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::newRow("another user's, unreadable") << "another user's" << 0600;
        QTest::newRow("another user's, readable") << "another user's" << 0644;
        QTest::newRow("with a second name, read-only") << "second name" << 0400;
    }
    void startsAtOnceBesideALockNotTheUsersAloneLeaveOneRunning()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        const QString home = folder(QStringLiteral("at-once-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        const QString lock = QDir(home).filePath(QStringLiteral("parlanscribe.lock"));
        const QByteArray path = QFile::encodeName(lock);
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("4321\n") == 5);
        file.close();
        if (kind == QLatin1String("another user's")) QCOMPARE(::chown(path.constData(), kAnotherUser, kAnotherUser), 0);
        else QCOMPARE(::link(path.constData(), QFile::encodeName(home + QStringLiteral("-again")).constData()), 0);
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        const struct stat planted = lookAt(lock);

        RuntimeFolder runtime(folder(QStringLiteral("session-at-once")));
        std::vector<std::unique_ptr<QProcess>> starts;
        const auto stop = qScopeGuard([&] {
            for (auto& start : starts) {
                start->kill();
                start->waitForFinished(60000);
            }
        });
        for (int i = 0; i < 8; ++i) {
            auto& start = starts.emplace_back(std::make_unique<QProcess>());
            start->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // An ordinary user's rights, as root's are dropped at exec.
            start->setChildProcessModifier([] {
                for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
            });
            start->start(QStringLiteral(INSTANCE_HOLDER), {lock, QStringLiteral("256")});
        }
        std::vector<QByteArray> said(starts.size());
        const auto answered = [&] {
            int count = 0;
            for (std::size_t i = 0; i < starts.size(); ++i) {
                said[i] += starts[i]->readAllStandardOutput();
                count += said[i].contains("ready\n") || said[i].contains("secondary\n") || said[i].contains("unguarded\n");
            }
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(answered(), int(starts.size()), 60000);
        QStringList roles;
        for (const QByteArray& words : said) roles << QString::fromLatin1(words.trimmed());
        roles.sort();
        QCOMPARE(roles, QStringList{QStringLiteral("ready")} + QStringList(int(starts.size()) - 1, QStringLiteral("secondary")));
        const QStringList kept = keptBeside(lock);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(lookAt(QDir(home).filePath(kept.first())).st_ino, planted.st_ino);
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 2);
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
