#include "platform/instance/SingleInstance.h"

#include "base/EnglishMessages.h"
#include "base/RegularFileOpen.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QMetaEnum>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSingleInstance, "com.parlanscribe.SingleInstance")

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

QString socketPathFor(const QString& lockPath)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir()
        ? QString::fromLocal8Bit(runtime)
        : QDir::tempPath();
    const QByteArray key = QCryptographicHash::hash(QFileInfo(lockPath).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha256).toHex().left(16);
    // The user id keeps two users' sockets apart where the temporary folder is shared.
    return QDir(folder).filePath(QStringLiteral("parlanscribe-%1-%2.socket").arg(::getuid()).arg(QString::fromLatin1(key)));
}

// Qt's own texts are in the desktop's language; the log names the error instead.
const char* socketErrorName(QAbstractSocket::SocketError error)
{
    return QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
}

// A socket listening at `path`, the user's alone (0600) whatever the umask: bound in a private
// folder of its own beside `path`, given its mode there and only then renamed into place, so that
// nobody reaches it with another mode. Qt's own way binds in a folder made with the umask's mode,
// which under umask 277 the owner cannot write: later starts could not reach this instance. -1 and
// errno on failure.
int privateListeningSocket(const QByteArray& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    QByteArray folder = path + ".XXXXXX";
    if (size_t(folder.size()) + 2 >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (!::mkdtemp(folder.data())) return -1;
    const QByteArray staged = folder + "/s";
    std::memcpy(address.sun_path, staged.constData(), size_t(staged.size()));
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The folder first gets back what the umask took from the owner (mkdtemp makes it 0700).
    const bool ready = socket && ::chmod(folder.constData(), 0700) == 0
                       && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                       && ::chmod(staged.constData(), RegularFile::kPrivateMode) == 0 && ::listen(socket.get(), SOMAXCONN) == 0
                       && ::rename(staged.constData(), path.constData()) == 0;
    const int error = errno;
    if (!ready) ::unlink(staged.constData());
    ::rmdir(folder.constData());
    errno = error;
    return ready ? socket.release() : -1;
}

}  // namespace

SingleInstance::SingleInstance(QString lockPath, QObject* parent)
    : QObject(parent), m_lockPath(std::move(lockPath)), m_socketPath(socketPathFor(m_lockPath))
{
    m_relistenTimer.setSingleShot(true);
    m_relistenTimer.setInterval(kRelistenDelay);
    connect(&m_relistenTimer, &QTimer::timeout, this, &SingleInstance::listen);
}

SingleInstance::~SingleInstance()
{
    stopListening();
    if (m_lockFd >= 0) ::close(m_lockFd);  // releases the lock
}

FileDescriptor SingleInstance::takeLock()
{
    stopListening();
    return FileDescriptor(std::exchange(m_lockFd, -1));
}

void SingleInstance::stopListening()
{
    if (m_server) {
        m_server->removeEventFilter(this);
        m_server->close();
    }
    // Ours to remove while the lock is held: no later start can have put its own there. (Qt's
    // close removes only the name the socket was bound under, which it left at once.)
    if (m_lockFd >= 0 && m_listening) ::unlink(QFile::encodeName(m_socketPath).constData());
    m_listening = false;
    m_relistenTimer.stop();
}

SingleInstance::Role SingleInstance::acquire()
{
    const Role role = m_role ? *m_role : lockFile();
    if (role == Role::Primary && !m_server) listen();
    return role;
}

SingleInstance::Role SingleInstance::lockFile()
{
    m_role = openAndLock();
    return *m_role;
}

SingleInstance::Role SingleInstance::openAndLock()
{
    const QString name = QFileInfo(m_lockPath).fileName();
    InstanceLockFile::Outcome lock = InstanceLockFile::take(QFile::encodeName(m_lockPath).toStdString());
    if (lock.keptAsideAs) {
        m_keptAsideAs = QFile::decodeName(lock.keptAsideAs->c_str());
        m_keptAsideBecause = lock.aside;
        qCWarning(lcSingleInstance).noquote() << "The instance lock" << name
                                              << (lock.aside == InstanceLockFile::Aside::NotAFile
                                                      ? "was not a regular file."
                                                      : "was not the user's alone (another user's, or with a second name).")
                                              << "Kept it as" << *m_keptAsideAs << "and made a new one.";
    }
    if (lock.standing == InstanceLockFile::Standing::Held) {
        m_heldByAnotherUser = lock.heldByAnotherUser;
        if (m_heldByAnotherUser) qCInfo(lcSingleInstance).noquote() << "The instance lock" << name << "is another user's, held by a running copy.";
        return Role::Secondary;
    }
    if (lock.standing == InstanceLockFile::Standing::Unusable) {
        m_unguardedReason = QString::fromStdString(lock.reason);
        qCWarning(lcSingleInstance).noquote() << "Cannot open the instance lock" << name << ":" << m_unguardedReason << "- running without it.";
        return Role::Unguarded;
    }
    m_lockFd = lock.lock.release();
    // For whoever looks: which process holds it, and where later starts reach it.
    const QByteArray holder = QByteArray::number(qint64(::getpid())) + '\n' + QFile::encodeName(m_socketPath) + '\n';
    if (::ftruncate(m_lockFd, 0) == 0) {
        [[maybe_unused]] const auto written = ::write(m_lockFd, holder.constData(), size_t(holder.size()));
    }
    return Role::Primary;
}

void SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
        // A failed accept (no descriptor left) makes the server close its socket and remove the
        // file, without a signal; it drops its socket notifier then, and the connections it had
        // accepted end, which shows as child events. (Its socketDescriptor() must not be asked
        // then: it reads the dropped notifier.)
        m_server->installEventFilter(this);
    }
    m_server->close();
    // Holding the lock makes any socket file left at this path a leftover of a process that ended.
    QLocalServer::removeServer(m_socketPath);
    const int socket = privateListeningSocket(QFile::encodeName(m_socketPath));
    const int error = errno;
    if (socket < 0 || !m_server->listen(socket)) {
        if (socket >= 0) ::close(socket);
        if (m_relistening)
            m_relistenTimer.start();  // told once already
        else
            qCWarning(lcSingleInstance).noquote() << "Later starts cannot reach this instance:"
                                                  << (socket < 0 ? QString::fromStdString(englishErrorText(error)) : QString::fromLatin1(socketErrorName(m_server->serverError())));
        return;
    }
    if (m_relistening) qCInfo(lcSingleInstance) << "Later starts can reach this instance again.";
    m_listening = true;
    m_relistening = false;
}

bool SingleInstance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_server && event->type() == QEvent::ChildRemoved && m_listening
        && (!m_server->isListening() || !QFileInfo::exists(m_socketPath))) {
        qCWarning(lcSingleInstance).noquote() << "The instance socket closed:" << socketErrorName(m_server->serverError())
                                              << "- listening again shortly.";
        m_listening = false;
        m_relistening = true;
        // Not at once: while descriptors stay short, each new socket would fail the same way.
        m_relistenTimer.start();
    }
    return QObject::eventFilter(watched, event);
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Ours ask at once: a connection that stays silent would otherwise be held for good.
        QTimer::singleShot(kIdleTimeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kActivate.size()) socket->abort();  // not one of ours
                return;
            }
            const QByteArray line = socket->readLine(kActivate.size() + 1);
            socket->disconnectFromServer();
            if (line == kActivate) {
                qCInfo(lcSingleInstance) << "Another start asked this instance to come forward.";
                emit activationRequested();
            }
        });
    }
}

// Whether the lock's name holds another user's file: that user's running copy holds it.
bool SingleInstance::lockIsAnotherUsers() const
{
    struct stat info {};
    return ::lstat(QFile::encodeName(m_lockPath).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid != ::geteuid();
}

// The socket the lock's holder named in the lock file; empty before it has written it.
QString SingleInstance::holderSocketPath() const
{
    // Only a regular file is read: nothing else can make a start wait here.
    const Result<FileDescriptor, RegularFile::OpenError> lock
        = RegularFile::open(QFile::encodeName(m_lockPath).toStdString(), O_RDONLY, RegularFile::Links::Refuse);
    if (!lock) return {};
    QByteArray holder(4096, Qt::Uninitialized);
    const ssize_t read = ::read(lock->get(), holder.data(), size_t(holder.size()));
    const QList<QByteArray> lines = holder.left(std::max<ssize_t>(read, 0)).split('\n');
    return lines.size() > 2 ? QFile::decodeName(lines.at(1)) : QString();
}

SingleInstance::Activation SingleInstance::activateRunning(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // The running instance takes the lock a moment before it listens: try again until it does.
    while (true) {
        // A start of ours that sets such a file aside holds it too, but only for a moment: the name
        // then holds that start's own lock.
        if (m_heldByAnotherUser && !lockIsAnotherUsers()) m_heldByAnotherUser = false;
        if (m_heldByAnotherUser) {
            if (deadline.hasExpired()) {
                qCInfo(lcSingleInstance) << "The running instance runs as another user.";
                return Activation::OtherUser;
            }
            QThread::msleep(50);
            continue;
        }
        const QString holderSocket = holderSocketPath();
        if (!holderSocket.isEmpty() && holderSocket != m_socketPath) {
            qCInfo(lcSingleInstance) << "The running instance belongs to another session.";
            return Activation::OtherSession;
        }
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(kActivate);
            const bool sent = socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())));
            socket.disconnectFromServer();
            return sent ? Activation::Activated : Activation::NoAnswer;
        }
        if (deadline.hasExpired()) return Activation::NoAnswer;
        QThread::msleep(50);
    }
}
