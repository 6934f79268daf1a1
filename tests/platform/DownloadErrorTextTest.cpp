// A download that fails is told in the user's language with what to do, for the recognition model
// and the language model alike, whatever broke: each case is made for real on this machine (a port
// nothing listens on, a name that resolves nowhere, a server that stalls, resets or shows a
// certificate nobody trusts, an HTTP status, a full disk). The transfer library's own words go to
// the log, never to the screen.
#include "base/L10n.h"
#include "base/Log.h"
#include "dictation/ModelManager.h"
#include "platform/net/DownloadErrorText.h"
#include "summarization/LLMModelManager.h"
#include "support/LocalHttpServer.h"
#include "support/TempHome.h"

#include <QCoroTask>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <atomic>
#include <thread>

namespace {

constexpr qint64 MiB = 1 << 20;
constexpr const char* kResolver = "127.53.53.53";  // loopback; checked to be free before use
// The .invalid ending is reserved and never given to a real host, so the name has no address on
// any network.
constexpr const char* kUnresolvable = "parlanscribe-hub.invalid";

// This thread's own view of the file systems (root only), which goes with the process: a resolver
// whose one name server is a loopback address nothing listens on, so a name resolves nowhere and
// no query leaves the machine, and room for a small disk that fills up. Threads started from this
// thread afterwards (the stores' workers, curl's resolver) share it.
class PrivateMounts final {
public:
    // Each early return leaves m_ready false, which the test reads as a reason to skip the rows
    // that need these mounts. It must run before the threads that are to see the mounts are
    // started.
    PrivateMounts()
    {
        if (::geteuid() != 0 || !m_files.isValid()) return;
        // Making the whole tree private comes before any other mount. Where the root is shared, as
        // on many Linux systems, the mounts below would otherwise spread back to the rest of the
        // machine.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        // Kept apart from m_ready, because a small disk can still be mounted when something
        // answers at the resolver's address.
        m_resolverFree = resolverAddressFree();
        const QString resolv = m_files.filePath(QStringLiteral("resolv.conf"));
        const QString nsswitch = m_files.filePath(QStringLiteral("nsswitch.conf"));
        const QString empty = m_files.filePath(QStringLiteral("empty"));
        // One attempt of one second keeps the failing lookup short.
        write(resolv, QByteArray("nameserver ") + kResolver + "\noptions timeout:1 attempts:1\n");
        // No name service module of the machine's (a caching daemon, systemd-resolved) is asked.
        write(nsswitch, "hosts: files dns\n");
        QDir().mkpath(empty);
        // A bind mount covers the machine's file without changing it, and only for this mount
        // namespace.
        m_ready = bind(resolv, "/etc/resolv.conf") && bind(nsswitch, "/etc/nsswitch.conf");
        // An empty folder over the caching daemon's hides its socket, so lookups in this process
        // fall back to the two files above. A machine without the daemon has no such folder, and
        // nothing needs covering.
        for (const char* daemon : {"/run/nscd", "/var/run/nscd"})
            if (QFileInfo(QString::fromLatin1(daemon)).isDir()) m_ready = m_ready && bind(empty, daemon);
    }

    bool ready() const { return m_ready; }
    bool canResolveNowhere() const { return m_ready && m_resolverFree; }

    // The size is in KiB: 512 gives the option "size=512k". The folder is created first since a
    // mount needs an existing place to sit on. Returns false without trying when the private
    // namespace could not be set up.
    bool mountSmallDisk(const QString& folder, int kib)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        return m_ready && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    // MNT_DETACH takes the disk out of the tree at once, even if a file on it is still open.
    static void unmount(const QString& folder) { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); }

private:
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
    static bool bind(const QString& from, const char* over)
    {
        return ::mount(QFile::encodeName(from).constData(), over, nullptr, MS_BIND, nullptr) == 0;
    }
    // Nothing takes queries at the resolver's address: binding its port ourselves succeeds.
    static bool resolverAddressFree()
    {
        // Name queries go over UDP, so a datagram socket is the one to try. Port 53 is a
        // privileged port, which the root check in the constructor has already dealt with.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        ::inet_pton(AF_INET, kResolver, &address.sin_addr);
        const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);
        return free;
    }

    QTemporaryDir m_files;
    bool m_ready = false;
    bool m_resolverFree = false;
};

// A TCP port on 127.0.0.1 that refuses connections: bound, never listening, held for the test.
class RefusingPort final {
public:
    // Binding to port 0 lets the kernel pick a free port, and getsockname() reads back which one
    // it was. As listen() is never called, a connection attempt is refused, and holding the socket
    // keeps another program from taking the port meanwhile. If any step fails, port() stays 0.
    RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

// A server on 127.0.0.1 that answers every request with the head of a large file, then resets
// the connection.
class ResettingServer final {
public:
    // The socket is listening and m_port is set before the thread starts, so port() is valid once
    // the constructor returns and a client may connect before the first accept. On failure no
    // thread is started and the port stays 0.
    ResettingServer() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, 8) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters. The flag is set first, then shutdown() wakes the thread blocked in
    // accept4(), and the descriptor is closed only after the join, so the thread never works with
    // a number that has been given to another file.
    ~ResettingServer()
    {
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    // Clients are served one after another, so two stores downloading at once each get their reset
    // in turn.
    void serve()
    {
        while (!m_stopping) {
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            QByteArray request;
            char buffer[4096];
            // The request has to be read up to the blank line that ends its head, which may take
            // several reads. A client that leaves early gives 0 or an error and ends the loop too.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, n);
            }
            // The head promises 8,000,000 bytes but at most 65,536 follow, so the client is still
            // in the middle of the body when the connection goes away. How much was really written
            // does not matter.
            const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 8000000\r\n\r\n" + QByteArray(64 * 1024, 'x');
            [[maybe_unused]] const ssize_t sent = ::write(client, answer.constData(), answer.size());
            // Lingering switched on with a time of zero makes close() drop unsent data and send a
            // reset. A plain close would look like a body cut short, which is a different failure.
            const linger reset{1, 0};  // closed with a reset, not an orderly end
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(client);
        }
    }

    int m_fd;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

enum class Case { Refused, Unresolvable, Stalled, Reset, Untrusted, NotFound, Forbidden, Unavailable, DiskFull };

// The sentence expected for one cause in each language, with its placeholders still unfilled.
struct Told {
    QString en, ru, es;
};

}  // namespace

// The declarations let QTest carry both types through its data table, and they have to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(Told)

class DownloadErrorTextTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Made before any server or store exists, because a thread already running would keep the
        // machine's own view of the file systems.
        m_mounts = std::make_unique<PrivateMounts>();
        // Texts and the sizes in them in English, whatever the desktop's language.
        QLocale::setDefault(QLocale(QLocale::English));
        L10n::install(QLocale(QLocale::English));
    }

    // %1 the server, %2 the status (HTTP) or the size (full disk); the folder is %3 on a full disk.
    void failureIsToldInTheUsersLanguage_data()
    {
        QTest::addColumn<Case>("failure");
        QTest::addColumn<QString>("logged");  // the library's words, in the log only
        QTest::addColumn<Told>("cause");
        QTest::newRow("refused") << Case::Refused << "Couldn't connect to server"
            << Told{"no connection to %1 could be made. Check that this computer is online and that no firewall blocks the connection, then try again.",
                    "не удалось подключиться к %1. Проверьте, что компьютер подключён к интернету и брандмауэр не блокирует соединение, и попробуйте ещё раз.",
                    "no se pudo conectar con %1. Compruebe que el equipo está conectado a internet y que ningún cortafuegos bloquea la conexión, e inténtelo de nuevo."};
        QTest::newRow("name resolves nowhere") << Case::Unresolvable << "Could not resolve host"
            << Told{"the server name %1 could not be found. Check that this computer is online, then try again.",
                    "не удалось найти сервер %1. Проверьте, что компьютер подключён к интернету, и попробуйте ещё раз.",
                    "no se encontró el servidor %1. Compruebe que el equipo está conectado a internet e inténtelo de nuevo."};
        QTest::newRow("server stalls") << Case::Stalled << "Operation too slow"
            << Told{"%1 stopped answering. Check the connection and try again.",
                    "%1 перестал отвечать. Проверьте подключение и попробуйте ещё раз.",
                    "%1 dejó de responder. Compruebe la conexión e inténtelo de nuevo."};
        QTest::newRow("connection reset") << Case::Reset << "Connection reset by peer"
            << Told{"the connection to %1 broke off. Check the connection and try again.",
                    "соединение с %1 оборвалось. Проверьте подключение и попробуйте ещё раз.",
                    "la conexión con %1 se cortó. Compruebe la conexión e inténtelo de nuevo."};
        QTest::newRow("certificate not trusted") << Case::Untrusted << "SSL certificate problem"
            << Told{"the secure connection to %1 could not be verified. A network that intercepts secure connections (a sign-in page in a hotel or an office) or a wrong date and time on this computer causes this: sign in to the network or correct the clock, then try again.",
                    "не удалось проверить защищённое соединение с %1. Так бывает в сетях, которые перехватывают защищённые соединения (страница входа в гостинице или в офисе), или когда на компьютере неверные дата и время: войдите в сеть или исправьте часы и попробуйте ещё раз.",
                    "no se pudo verificar la conexión segura con %1. Ocurre en redes que interceptan las conexiones seguras (la página de acceso de un hotel o una oficina) o si la fecha y la hora del equipo son incorrectas: inicie sesión en la red o corrija el reloj e inténtelo de nuevo."};
        QTest::newRow("404") << Case::NotFound << "HTTP 404"
            << Told{"%1 does not have the file (HTTP %2). Parlanscribe may need an update.",
                    "на %1 нет этого файла (HTTP %2). Возможно, Parlanscribe нужно обновить.",
                    "%1 no tiene el archivo (HTTP %2). Puede que Parlanscribe necesite una actualización."};
        QTest::newRow("403") << Case::Forbidden << "HTTP 403"
            << Told{"%1 refused the download (HTTP %2). Try again later.",
                    "%1 отказал в загрузке (HTTP %2). Попробуйте позже.",
                    "%1 rechazó la descarga (HTTP %2). Inténtelo más tarde."};
        QTest::newRow("503") << Case::Unavailable << "HTTP 503"
            << Told{"%1 is busy or has a problem (HTTP %2). Try again in a few minutes.",
                    "%1 перегружен или неисправен (HTTP %2). Попробуйте через несколько минут.",
                    "%1 está saturado o tiene un problema (HTTP %2). Inténtelo de nuevo dentro de unos minutos."};
        QTest::newRow("disk full") << Case::DiskFull << "No space left on device"
            << Told{"there is not enough free space on the disk of %3 (the file needs %2). Free some space, then try again.",
                    "на диске с папкой %3 не хватает места (файлу нужно %2). Освободите место и попробуйте ещё раз.",
                    "no hay espacio libre suficiente en el disco de %3 (el archivo necesita %2). Libere espacio e inténtelo de nuevo."};
    }

    // Each row makes its failure happen once, in both stores, and then asks the same two errors
    // for their text in three languages. The errors therefore have to keep the cause and build the
    // sentence when asked, not store a finished text.
    void failureIsToldInTheUsersLanguage()
    {
        QFETCH(Case, failure);
        QFETCH(QString, logged);
        QFETCH(Told, cause);
        // Only these two rows depend on the mounts. The disk row needs just the namespace, while
        // the resolver row also needs the loopback address to be free.
        if ((failure == Case::Unresolvable && !m_mounts->canResolveNowhere()) || (failure == Case::DiskFull && !m_mounts->ready()))
            QSKIP("needs root, for a private resolver configuration and a small disk of the test's own");

        TempHome home;
        LocalHttpServer server(failure == Case::Untrusted ? LocalHttpServer::Scheme::Https : LocalHttpServer::Scheme::Http);
        RefusingPort refusing;
        ResettingServer resetting;
        const std::string body(2 * MiB, 'm');  // more than the small disk holds
        LocalHttpServer::Response answer;
        answer.body = body;
        // Zero means that the row is not about an HTTP status. The expected text later uses it to
        // decide whether %2 is a status or a size.
        long status = 0;
        switch (failure) {
        case Case::NotFound: status = 404; break;
        case Case::Forbidden: status = 403; break;
        case Case::Unavailable: status = 503; break;
        case Case::Stalled:  // the head comes, then nothing for longer than the stores wait
            answer.pieceSize = 1;
            answer.delayPerPiece = std::chrono::minutes(5);
            break;
        default: break;
        }
        if (status) {
            // The answer turns into a short page, while the models below still declare the 2 MiB
            // of `body`.
            answer.status = int(status);
            answer.body = "<html>error page</html>";
        }
        server.setResponse("/recognition.bin", answer);
        server.setResponse("/language.gguf", answer);
        const auto address = [&](const char* path) {
            switch (failure) {
            case Case::Refused: return QStringLiteral("http://127.0.0.1:%1%2").arg(refusing.port()).arg(QLatin1String(path));
            case Case::Unresolvable: return QStringLiteral("http://%1%2").arg(QLatin1String(kUnresolvable), QLatin1String(path));
            case Case::Reset: return QStringLiteral("http://127.0.0.1:%1%2").arg(resetting.port()).arg(QLatin1String(path));
            default: return QString::fromStdString(server.url(path));
            }
        };
        // The messages name the host alone, without scheme or port.
        const QString host = failure == Case::Unresolvable ? QString::fromLatin1(kUnresolvable) : QStringLiteral("127.0.0.1");

        const QString dataFolder = home.dataDirectory();
        // Lies inside the data folder, so one small disk mounted there fills up for both stores.
        const QString languageFolder = QDir(dataFolder).filePath(QStringLiteral("llm-models"));
        // Mounted before the stores write anything: 512 KiB of room against a file of 2,097,152
        // bytes.
        if (failure == Case::DiskFull) QVERIFY(m_mounts->mountSmallDisk(dataFolder, 512));
        // Declared after `home` and before the stores, so on every way out, a failed check
        // included, the stores go first, then the disk, and then the folder it was mounted in.
        const auto unmount = qScopeGuard([&] {
            if (failure == Case::DiskFull) PrivateMounts::unmount(dataFolder);
        });
        QDir().mkpath(dataFolder);

        ModelInfo recognition;
        recognition.name = QStringLiteral("test");
        recognition.filename = QStringLiteral("recognition.bin");
        recognition.url = QUrl(address("/recognition.bin"));
        recognition.sizeBytes = qint64(body.size());
        LLMModelInfo language;
        language.id = language.name = QStringLiteral("test");
        language.filename = QStringLiteral("language.gguf");
        language.url = QUrl(address("/language.gguf"));
        language.sizeBytes = qint64(body.size());

        // Both at once: a stall costs each store its whole wait for silence.
        Log::Capture log;
        // This store is given no folder and is expected to find the data folder through the
        // temporary home, while the other is told its own. That is why a full disk is reported
        // with a different folder for each.
        ModelManager recognitionStore;
        LLMModelManager languageStore(languageFolder);
        auto recognitionTask = recognitionStore.ensureModel(recognition, {});
        auto languageTask = languageStore.downloadModel(language, {}, {});
        // Both downloads are already under way at this point. Waiting for the first runs the event
        // loop, which lets the second move on too, so the next wait covers only what is left of
        // it.
        const auto recognitionResult = QCoro::waitFor(std::move(recognitionTask));
        const auto languageResult = QCoro::waitFor(std::move(languageTask));
        QVERIFY(!recognitionResult);
        QVERIFY(!languageResult);
        // Each store logs the library's words once.
        QVERIFY2(log.lines().filter(logged).size() >= 2, qPrintable(log.lines().join('\n')));

        // A failed comparison returns from the middle of the language loop. Without this guard the
        // next row would start with Russian or Spanish texts.
        const auto restore = qScopeGuard([] {
            QLocale::setDefault(QLocale(QLocale::English));
            L10n::install(QLocale(QLocale::English));
        });
        struct Language {
            QString code, wrapper, clause;
        };
        const QList<Language> languages{{QStringLiteral("en"), QStringLiteral("The model could not be downloaded: %1"), cause.en},
                                        {QStringLiteral("ru"), QStringLiteral("Не удалось загрузить модель: %1"), cause.ru},
                                        {QStringLiteral("es"), QStringLiteral("No se pudo descargar el modelo: %1"), cause.es}};
        for (const Language& shown : languages) {
            // Two settings change together: the default locale, which governs how sizes are
            // written, and the installed translations.
            const QLocale locale(shown.code);
            QLocale::setDefault(locale);
            L10n::install(locale);
            // One decimal in units of 1000: 2,097,152 bytes read as "2.1 MB" in English, and the
            // other locales use their own separator and unit names.
            const QString size = locale.formattedDataSize(qint64(body.size()), 1, QLocale::DataSizeSIFormat);
            // The language model's parts are named first: it may come in several.
            const auto told = [&](const QString& folder, const QString& part) {
                QString text = shown.clause;
                text.replace(QStringLiteral("%1"), host).replace(QStringLiteral("%2"), status ? QString::number(status) : size);
                return shown.wrapper.arg(part + text.replace(QStringLiteral("%3"), QDir::toNativeSeparators(folder)));
            };
            QCOMPARE(recognitionResult.error().errorDescription(), told(dataFolder, {}));
            QCOMPARE(languageResult.error().errorDescription(), told(languageFolder, QStringLiteral("language.gguf: ")));
        }
    }

    // A size nobody knows (no length announced, none in the catalogue) is left out, never told as
    // zero.
    void unknownSizesAreLeftOut()
    {
        // The connection closed after 589,824 bytes and -1 stands for a total that was not
        // announced. In units of 1000 the count reads 589.8 kB.
        DownloadError cut{DownloadError::Kind::Truncated, 0, "closed", 589'824, -1, "hub.example"};
        QCOMPARE(downloadErrorText(cut, QStringLiteral("/data"), 0),
                 QStringLiteral("the connection closed after 589.8 kB. Check the connection and try again."));
        // The same error with a size from the caller: the 8,000,000 fills in for the missing total
        // and appears as "of 8.0 MB".
        QCOMPARE(downloadErrorText(cut, QStringLiteral("/data"), 8'000'000),
                 QStringLiteral("the connection closed after 589.8 kB of 8.0 MB. Check the connection and try again."));
        // With no size from either source, the whole bracket about what the file needs disappears,
        // not just its number.
        const DownloadError full{DownloadError::Kind::DiskFull, 0, "full", 0, -1, "hub.example", ENOSPC};
        QCOMPARE(downloadErrorText(full, QStringLiteral("/data"), 0),
                 QStringLiteral("there is not enough free space on the disk of /data. Free some space, then try again."));
    }

private:
    // Lives across all data rows, as the mounts are set up once for the run.
    std::unique_ptr<PrivateMounts> m_mounts;
};

// No window is needed, but waiting for the stores' coroutines takes an application with an event
// loop.
QTEST_GUILESS_MAIN(DownloadErrorTextTest)
#include "DownloadErrorTextTest.moc"
