// The main road of the whole program, as a user meets it: the real parlanscribe binary with a
// generated scripted model in its data folder, a focused target window in another process (a Qt
// line edit, or a real terminal emulator), sound played into the test microphone and the hotkey
// pressed twice through XTest. The text must land in the window, in the history, and the
// clipboard and the PRIMARY selection must hold what they held before.
#include "dictation/ModelFileRecord.h"
#include "dictation/WindowedRecognition.h"
#include "model/ModelInfo.h"
#include "support/CompiledLocale.h"
#include "support/LocalHttpServer.h"
#include "support/MicFeeder.h"
#include "support/PrivateSoundServer.h"
#include "support/ProcessAlive.h"
#include "support/StallingShare.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "BrowserProcess.h"
#include "GuiPinger.h"
#include "HelperFocusWindow.h"
#include "TargetWindowFormats.h"
#include "TargetWindowProcess.h"
#include "TerminalProcess.h"
#include "X11TestMain.h"

#include "StallingFileSystem.h"
#include "TestAudio.h"
#include "WhisperModelWriter.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <list>
#include <linux/capability.h>
#include <pwd.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QByteArray selectionData(const QString& selection, const QString& format)
{
    const ToolResult read = runTool(QStringLiteral("xclip"), {"-selection", selection, "-t", format, "-o"});
    return read.exitCode == 0 ? read.output : QByteArrayLiteral("<not available>");
}

// The texts of the history file's records, newest first; none while it is not there.
QStringList historyTexts(const TempHome& home)
{
    QFile file(QDir(home.dataDirectory()).filePath("history.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList texts;
    for (const QJsonValue& record : QJsonDocument::fromJson(file.readAll()).array()) texts << record.toObject().value("text").toString();
    return texts;
}

// settings.json as a user who finished onboarding and wants the text pasted would have it.
QByteArray settingsJson()
{
    QJsonObject dictionary{{"promptTerms", QJsonArray()}, {"replacements", QJsonArray()}};
    QJsonObject settings{
        {"hotkey", QJsonObject{{"keyCode", 49}, {"modifiers", 768}}},
        {"language", "en"}, {"insertionMode", "autoInsert"}, {"vadSensitivity", 0.5},
        {"modelName", "large-v3-turbo"}, {"launchAtLogin", false}, {"showFloatingIndicator", true},
        {"dictionary", dictionary}, {"hasPromptedForAccessibility", true}, {"hasCompletedOnboarding", true},
        {"translationTargetLanguage", "en"}, {"enableFinalRetranscription", false},
        {"llmModelId", "qwen3-4b-q4km"}, {"ttsEngine", "system"}, {"ttsVoiceEN", ""}, {"ttsVoiceRU", ""},
        {"ttsRate", 0.5}, {"ttsPitch", 1.0}, {"ttsVolume", 1.0}, {"ttsParagraphPause", 0.5},
        {"ttsTemperature", 0.3}, {"ttsTopP", 0.8}, {"ttsRepetitionPenalty", 1.1}, {"ttsEosLogitBias", 3.0},
    };
    return QJsonDocument(settings).toJson(QJsonDocument::Compact);
}

// The settings above in a data folder: a start there runs the dictation set-up, not the guide.
bool writeSettings(const TempHome& home)
{
    if (!QDir().mkpath(home.dataDirectory())) return false;
    QFile settings(QDir(home.dataDirectory()).filePath("settings.json"));
    return settings.open(QIODevice::WriteOnly) && settings.write(settingsJson()) > 0;
}

// The scripted model saying `words` in the data folder `folder`, where the program looks for the
// published one; `spec` gives its shape.
bool writeScriptedModel(const QString& folder, WhisperModelSpec spec, std::vector<std::string> words)
{
    spec.words = std::move(words);
    std::string error;
    const QString model = QDir(folder).filePath("ggml-large-v3-turbo.bin");
    if (!writeWhisperModel(model.toStdString(), spec, error)) {
        qWarning("model: %s", error.c_str());
        return false;
    }
    // The scripted model stands in for the published one: it counts as checked.
    ModelFileRecord::remember(model, ModelInfo::defaultModel().expectedSHA256);
    return true;
}

// A data folder with the scripted model saying "hello world" (or `words`) and the settings above;
// `spec` gives the model's shape (the published model's for what its size costs).
bool prepareDictationHome(const TempHome& home, WhisperModelSpec spec = WhisperModelSpec::tinyTest(),
                          std::vector<std::string> words = {" hello", " world"})
{
    return QDir().mkpath(home.dataDirectory()) && writeScriptedModel(home.dataDirectory(), spec, std::move(words))
           && writeSettings(home);
}

// The one file of `folder` whose name matches `pattern`; empty while there is not exactly one.
QString onlyFileIn(const QDir& folder, const QString& pattern)
{
    const QStringList names = folder.entryList({pattern}, QDir::Files);
    return names.size() == 1 ? folder.filePath(names.first()) : QString();
}

// The history file's records, newest first.
QJsonArray historyRecords(const QString& dataFolder)
{
    return QJsonDocument::fromJson(TestFiles::read(QDir(dataFolder).filePath(QStringLiteral("history.json")))).array();
}

// Collects the application's log lines (stderr) as they come. `inChild` runs in the child before
// the program starts.
class AppProcess final {
public:
    explicit AppProcess(const TempHome& home, const QStringList& arguments = {},
                        const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment(),
                        const std::function<void()>& inChild = {})
    {
        QProcessEnvironment env = base;
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        // Every file call of its GUI thread in the data folder and the speech model's cache is
        // written down: there must be none.
        static int started = 0;
        m_fileCalls = home.filePath(QStringLiteral("main-thread-file-calls-%1").arg(++started));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MAINTHREAD_FILECALLS));
        env.insert(QStringLiteral("PARLANSCRIBE_WATCHED_FOLDERS"),
                   home.dataDirectory() + u':' + home.filePath(QStringLiteral("cache/qwen3-speech")));
        env.insert(QStringLiteral("PARLANSCRIBE_FILE_CALLS_RECORD"), m_fileCalls);
        env.insert(QStringLiteral("PARLANSCRIBE_LOG_STDERR"), QStringLiteral("1"));
        if (!env.contains(QStringLiteral("PARLANSCRIBE_HUB_URL")))
            env.insert(QStringLiteral("PARLANSCRIBE_HUB_URL"), QStringLiteral("http://127.0.0.1:9"));  // never used
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        if (inChild) m_process.setChildProcessModifier(inChild);
        connect();
        m_arguments = arguments;
        m_clock.start();
        {
            const std::lock_guard lock(s_logsMutex);
            s_running.push_back(this);
        }
        m_process.start(QStringLiteral(PARLANSCRIBE_BINARY), arguments);
    }
    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) m_process.kill();
        }
        appendLog(m_process.readAllStandardError());
        const QString calls = mainThreadFileCalls();
        if (!calls.isEmpty()) {
            // Line by line: QTest cuts a failure's message at about 1,000 characters.
            for (const QString& line : calls.split(u'\n')) qWarning("%s", qPrintable(line));
            QTest::qFail("The GUI thread made file calls in the data folder (above)", __FILE__, __LINE__);
        }
        const std::lock_guard lock(s_logsMutex);
        std::erase(s_running, this);
        if (QTest::currentTestFailed()) printLog();
    }
    // What the GUI thread called in the watched folders so far, each with its stack (the
    // program's own frames named by addr2line); empty when nothing.
    QString mainThreadFileCalls() const
    {
        QFile record(m_fileCalls);
        if (!record.open(QIODevice::ReadOnly)) return {};
        const QStringList calls = QString::fromUtf8(record.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
        if (calls.isEmpty()) return {};
        // The first few name the places to mend; the rest are mostly the same ones again.
        constexpr qsizetype kShown = 8;
        QString shown = QStringLiteral("%1 calls; the first %2:\n").arg(calls.size()).arg(std::min(kShown, calls.size()));
        const QRegularExpression frame(QStringLiteral("^    (\\S+) \\+(0x[0-9a-f]+) (.*)$"));
        for (const QString& line : calls.mid(0, kShown).join(QStringLiteral("\n\n")).split(u'\n')) {
            const QRegularExpressionMatch match = frame.match(line);
            if (!match.hasMatch() || match.captured(1) != QLatin1String(PARLANSCRIBE_BINARY)) {
                shown += line + u'\n';
                continue;
            }
            const ToolResult named = runTool(QStringLiteral("addr2line"), {"-f", "-C", "-p", "-e", match.captured(1), match.captured(2)});
            shown += QStringLiteral("    ") + QString::fromUtf8(named.output).trimmed() + u'\n';
        }
        return shown.trimmed();
    }
    // QTest's watchdog ends a test function that outlives its limit with a fatal message, which
    // runs no destructor: the logs of the processes still running are printed before it.
    static void printLogsOnFatalMessages()
    {
        static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtFatalMsg) {
                const std::lock_guard lock(s_logsMutex);
                for (const AppProcess* app : s_running) app->printLog();
            }
            previous(type, context, message);
        });
    }
    bool waitForLog(const QString& fragment, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_log.contains(fragment)) {
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning) return false;
            QTest::qWait(20);
        }
        return true;
    }
    const QString& log() const { return m_log; }
    QString output() { return m_output += QString::fromUtf8(m_process.readAllStandardOutput()); }
    // The exit code once the process has ended by itself within the time; none otherwise. Its end
    // may have been taken up already while the test's event loop ran (waitForFinished() is false
    // then).
    std::optional<int> exitCode(int timeoutMs)
    {
        if (running() && !m_process.waitForFinished(timeoutMs)) return std::nullopt;
        if (m_process.exitStatus() != QProcess::NormalExit) return std::nullopt;
        appendLog(m_process.readAllStandardError());
        return m_process.exitCode();
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // Kills the process; true once it has ended (and with it its lock).
    [[nodiscard]] bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(60000) || !running();
    }
    // Sends what terminate() sends, without waiting.
    void askToTerminate() { m_process.terminate(); }
    void sendSignal(int signal) { ::kill(pid_t(m_process.processId()), signal); }
    // Ends the process as the desktop does at logout; true when it exited cleanly.
    bool terminate()
    {
        m_process.terminate();
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }

private:
    void connect()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { appendLog(m_process.readAllStandardError()); });
        QObject::connect(&m_process, &QProcess::started, [this] { m_pid = m_process.processId(); });
    }

    void appendLog(const QByteArray& text)
    {
        if (text.isEmpty()) return;
        const std::lock_guard lock(s_logsMutex);
        m_arrivals.emplace_back(m_log.size(), m_clock.elapsed());
        m_log += QString::fromUtf8(text);
    }
    // QTest cuts a failure's message at about 1,000 characters, which the model's load alone
    // fills: the log of a failed test's process goes to CI's output line by line instead, each
    // line with the time it came (ms after the start), which shows where a busy machine's time
    // went. Called with s_logsMutex held.
    void printLog() const
    {
        static constexpr qsizetype kShownLines = 200;
        std::vector<std::pair<QStringView, qint64>> lines;
        auto arrival = m_arrivals.begin();
        for (qsizetype start = 0, end = 0; start < m_log.size(); start = end + 1) {
            end = m_log.indexOf(u'\n', start);
            if (end < 0) end = m_log.size();
            while (std::next(arrival) != m_arrivals.end() && std::next(arrival)->first < end) ++arrival;
            if (end > start) lines.emplace_back(QStringView(m_log).sliced(start, end - start), arrival->second);
        }
        const auto count = qsizetype(lines.size());
        const qsizetype first = std::max<qsizetype>(0, count - kShownLines);
        qWarning("Log of parlanscribe%s (pid %lld), %s%lld lines:", qPrintable(m_arguments.isEmpty() ? QString() : u' ' + m_arguments.join(u' ')),
                 static_cast<long long>(m_pid), first > 0 ? "the last 200 of its " : "its ", static_cast<long long>(count));
        for (qsizetype i = first; i < count; ++i)
            qWarning("%7lld ms | %s", static_cast<long long>(lines[i].second), qPrintable(lines[i].first.toString()));
    }

    // Guards each process's log (the watchdog prints it from its own thread) and s_running.
    static inline std::mutex s_logsMutex;
    static inline std::vector<const AppProcess*> s_running;
    QProcess m_process;
    QStringList m_arguments;
    qint64 m_pid = 0;
    QElapsedTimer m_clock;
    std::vector<std::pair<qsizetype, qint64>> m_arrivals;  // the log's size before each read, and when
    QString m_log;
    QString m_output;
    QString m_fileCalls;  // where the preloaded recorder writes the GUI thread's calls down
};

// Waits until the application is ready, then dictates two seconds of sound between two presses
// of the hotkey; beforeStop runs just before the second press. Also for a later dictation.
void dictate(AppProcess& app, const std::function<void()>& beforeStop = {})
{
    QVERIFY2(app.waitForLog(QStringLiteral("Model loaded successfully"), 60000), qPrintable(app.log()));
    QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));

    MicFeeder mic(TestAudio::tone(2.0));
    QVERIFY(mic.isOpen());
    const qsizetype captures = app.log().count(QStringLiteral("Capturing from"));
    QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")}).exitCode, 0);
    QTRY_VERIFY2_WITH_TIMEOUT(app.log().count(QStringLiteral("Capturing from")) > captures, qPrintable(app.log().right(3000)), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 10000);
    if (beforeStop) beforeStop();
    QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")}).exitCode, 0);
}

// Terminates the program and waits for its end: no thread of it runs on (a zombie at most, while a
// thread of it waits on a share that stopped answering) and its last line is in.
void terminateAndWaitForTheEnd(AppProcess& app)
{
    QElapsedTimer quitting;
    quitting.start();
    app.askToTerminate();
    const qint64 pid = app.pid();
    QTRY_VERIFY2_WITH_TIMEOUT(!isRunning(int(pid)), qPrintable(app.log().right(3000)), 60000);
    qInfo("%s: ended %lld ms after SIGTERM", QTest::currentDataTag(), static_cast<long long>(quitting.elapsed()));
    // Its last lines may still be on their way through the pipe.
    QTRY_VERIFY2_WITH_TIMEOUT(app.log().contains(QStringLiteral("Parlanscribe stopped.")), qPrintable(app.log().right(3000)), 10000);
}

bool pressKey(const QString& key)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key}).exitCode == 0;
}

// Presses Return in the focused guide until its log says `fragment` (a screen's main button may
// wait for its check first); a press each three seconds, so none lands on the next screen.
bool returnUntil(AppProcess& app, const QString& fragment)
{
    for (int press = 0; press < 10 && !app.log().contains(fragment); ++press) {
        if (!pressKey(QStringLiteral("Return"))) return false;
        app.waitForLog(fragment, 3000);
    }
    return app.log().contains(fragment);
}

// In the child, before the program starts: without the rights that let root read and write any
// file, so that a folder's permissions hold for the program as they do for an ordinary user (the
// tests run as root). Dropped from the bounding set, which is what the program's rights come from.
void withoutRootsFileRights()
{
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
}

// The ids of the visible windows of the process.
QStringList visibleWindowsOf(const AppProcess& app)
{
    const ToolResult found = runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                                  QString::number(app.pid())});
    return QString::fromUtf8(found.output).split(u'\n', Qt::SkipEmptyParts);
}

// The titles of the visible windows of the process, a line each: what the user would see.
QString visibleWindowNames(const AppProcess& app)
{
    QString names = QStringLiteral("Visible windows:\n");
    for (const QString& id : visibleWindowsOf(app))
        names += QString::fromUtf8(runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).output);
    return names;
}

// Whether some process holds an exclusive lock on the file.
bool lockedElsewhere(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The socket the running instance listens on for later starts, as its lock file names it; empty
// before it is written.
QString instanceSocket(const TempHome& home)
{
    QFile lock(QDir(home.dataDirectory()).filePath(QStringLiteral("parlanscribe.lock")));
    if (!lock.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> lines = lock.readAll().split('\n');
    return lines.size() > 2 ? QFile::decodeName(lines.at(1)) : QString();
}

// Where the finished file's eye, and the result's Summarize, Translate and Play buttons, are in the
// file transcription window at the size it opens with.
constexpr QPoint kResultEye(494, 74);
constexpr QPoint kPlay(294, 405);
constexpr QPoint kSummarize(388, 405);
constexpr QPoint kTranslate(473, 405);

// Gives the launcher window the keyboard focus. A window of the process without a title of its own
// (a tooltip, a menu) carries the application's name as its title too, and may close between the
// search and the focus: the focus goes to the launcher once it is the only visible window of that
// name (a tooltip closes by itself within seconds).
bool focusLauncher(const AppProcess& app)
{
    const QStringList search{"search", "--all", "--onlyvisible", "--pid", QString::number(app.pid()), "--name", "^Parlanscribe$"};
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const QStringList found = QString::fromUtf8(runTool(QStringLiteral("xdotool"), search).output).split(u'\n', Qt::SkipEmptyParts);
        if (found.size() == 1 && runTool(QStringLiteral("xdotool"), {"windowfocus", "--sync", found.front()}).exitCode == 0) return true;
        QTest::qWait(200);
    }
    return false;
}

// Opens the file transcription window from the launcher's menu (no tray here), adds `media` through
// the window's file panel and starts its transcription, all with the keyboard and the mouse as a
// user would.
void transcribeFileThroughTheWindow(AppProcess& app, const QString& media)
{
    const QString pid = QString::number(app.pid());
    QVERIFY(focusLauncher(app));
    // The launcher's menu, from its bottom: Quit, Settings (the update check is off here), Dictionary,
    // Text to Speech, Transcribe File.
    QVERIFY(pressKey(QStringLiteral("space")));
    QTest::qWait(500);
    for (int up = 0; up < 5; ++up) QVERIFY(pressKey(QStringLiteral("Up")));
    QVERIFY(pressKey(QStringLiteral("Return")));
    const QStringList window{"search", "--all", "--sync", "--onlyvisible", "--pid", pid, "--name", "^Transcribe Files$", "windowfocus", "--sync"};
    QCOMPARE(runTool(QStringLiteral("xdotool"), window).exitCode, 0);
    QTest::qWait(500);
    const QString added = QStringLiteral("Added file: ") + QFileInfo(media).fileName();
    const QStringList panel{"search", "--all", "--sync", "--onlyvisible", "--pid", pid, "--name", "^Add Media Files$", "windowfocus", "--sync"};
    const QStringList panelShown{"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^Add Media Files$"};
    const auto panelIsShown = [&] { return !runTool(QStringLiteral("xdotool"), panelShown).output.isEmpty(); };
    // Without --sync: a panel gone between the search and the focus ends the search instead of
    // waiting for it for ever.
    const auto focusPanel = [&] { return runTool(QStringLiteral("xdotool"), panelShown + QStringList{"windowfocus", "--sync"}).exitCode == 0; };
    // On a busy machine a path typed into the panel can be lost (none of three Returns added it at
    // load 30): after a try that added nothing the panel is closed, opened again and the path typed
    // anew.
    for (int attempt = 0; attempt < 3 && !app.log().contains(added); ++attempt) {
        if (attempt > 0) {
            // A completion list takes the first Escape, the panel the next.
            for (int escape = 0; escape < 3 && panelIsShown(); ++escape) {
                if (focusPanel()) QVERIFY(pressKey(QStringLiteral("Escape")));
                QTest::qWait(1000);
            }
            if (app.log().contains(added)) break;
            QCOMPARE(runTool(QStringLiteral("xdotool"), window).exitCode, 0);
            QTest::qWait(500);
        }
        // Select Files has the focus; the panel's name field has it next.
        QVERIFY(pressKey(QStringLiteral("space")));
        QCOMPARE(runTool(QStringLiteral("xdotool"), panel).exitCode, 0);
        QTest::qWait(500);
        QCOMPARE(runTool(QStringLiteral("xdotool"), {"type", "--delay", "5", media}).exitCode, 0);
        // The completion list the panel opens under the typed path, late on a busy machine, may take a
        // Return for itself: while the panel stays open, Return is pressed again.
        for (int press = 0; press < 2 && !app.log().contains(added); ++press) {
            if (press > 0 && !focusPanel()) break;
            QVERIFY(pressKey(QStringLiteral("Return")));
            app.waitForLog(added, 20000);
        }
    }
    QVERIFY2(app.log().contains(added), qPrintable(visibleWindowNames(app) + app.log().right(3000)));
    // Transcribe, at the right end of the window's bottom bar. On a busy machine a click can reach
    // the window before the closing panel has left that spot: one that started nothing is made again.
    const QStringList transcribe{"search", "--all", "--sync", "--onlyvisible", "--pid", pid, "--name", "^Transcribe Files$",
                                 "windowfocus", "--sync", "mousemove", "--window", "%1", "545", "468", "click", "1"};
    const QString started = QStringLiteral("Transcribing: ") + QFileInfo(media).fileName();
    for (int click = 0; click < 3 && !app.log().contains(started); ++click) {
        QCOMPARE(runTool(QStringLiteral("xdotool"), transcribe).exitCode, 0);
        app.waitForLog(started, 15000);
    }
    QVERIFY2(app.log().contains(started), qPrintable(app.log().right(3000)));
}

// Clicks at (x, y) in the visible window of the program named by `title` (a pattern), as a user would.
bool clickIn(const AppProcess& app, const QString& title, int x, int y)
{
    const QStringList click{"search", "--all", "--sync", "--onlyvisible", "--pid", QString::number(app.pid()), "--name", title,
                            "windowfocus", "--sync", "mousemove", "--window", "%1", QString::number(x), QString::number(y), "click", "1"};
    return runTool(QStringLiteral("xdotool"), click).exitCode == 0;
}

// Once the model is loaded, the data folder's share dies (every call stalls), and the user goes on:
// `then` "clicks" has a file transcribed first, and clicks Summarize, Translate and Speak on its
// result once the share is dead; "video" has a video transcribed, through ffmpeg's program. The
// window answers throughout: a look for the language model gives up at its bound and names its
// folder, the system voice reads, the video's sound is read.
void useWithTheDataFolderDead(AppProcess& app, const TempHome& home, StallingShare& share, const QString& then)
{
    const bool clicks = then == QLatin1String("clicks");
    const QString media = home.filePath(clicks ? QStringLiteral("speech.wav") : QStringLiteral("speech.webm"));
    const QStringList made = clicks ? QStringList{"-n", "-r", "16000", "-c", "1", media, "synth", "3", "sine", "440", "vol", "0.3"}
                                    : QStringList{"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "libopus", media};
    QCOMPARE(runTool(clicks ? QStringLiteral("sox") : QStringLiteral("ffmpeg"), made).exitCode, 0);
    QString socket;
    QTRY_VERIFY_WITH_TIMEOUT(!(socket = instanceSocket(home)).isEmpty(), 10000);
    const QString completed = QStringLiteral("Completed: ") + QFileInfo(media).fileName();
    if (clicks) {
        transcribeFileThroughTheWindow(app, media);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(app.waitForLog(completed, 180000), qPrintable(app.log().right(3000)));
        // Its record reached the history before the share dies.
        const QString history = home.filePath(QStringLiteral("backing/history.json"));
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::read(history).contains("speech.wav"), 60000);
    }
    QVERIFY(share.stall(StallingShare::Calls::All));
    GuiPinger pinger(socket, app.pid());
    if (clicks) {
        const QString window = QStringLiteral("^Transcribe Files$");
        // The result is shown from the finished file's eye; Summarize, Translate and Play are in its bar.
        QVERIFY(clickIn(app, window, kResultEye.x(), kResultEye.y()));
        QTest::qWait(1000);
        // Play first, then from the right: a button that turns into its busy bar takes more room to
        // its left.
        QVERIFY(clickIn(app, window, kPlay.x(), kPlay.y()));
        QVERIFY2(app.waitForLog(QStringLiteral("System TTS started"), 60000), qPrintable(app.log().right(3000)));
        QVERIFY(clickIn(app, window, kTranslate.x(), kTranslate.y()));
        QVERIFY(clickIn(app, window, kSummarize.x(), kSummarize.y()));
        QVERIFY2(app.waitForLog(QStringLiteral("Summarization failed: The folder ") + home.dataDirectory(), 60000), qPrintable(app.log().right(3000)));
        QVERIFY2(app.waitForLog(QStringLiteral("Translation failed: The folder ") + home.dataDirectory(), 60000), qPrintable(app.log().right(3000)));
        // The text-to-speech window, from the launcher's menu (fourth from its bottom), says where
        // the neural voice stands.
        QVERIFY(focusLauncher(app));
        QVERIFY(pressKey(QStringLiteral("space")));
        QTest::qWait(500);
        for (int up = 0; up < 4; ++up) QVERIFY(pressKey(QStringLiteral("Up")));
        QVERIFY(pressKey(QStringLiteral("Return")));
        const QStringList speech{"search", "--all", "--sync", "--onlyvisible", "--pid", QString::number(app.pid()), "--name", "^Text to Speech$"};
        QCOMPARE(runTool(QStringLiteral("xdotool"), speech).exitCode, 0);
    } else {
        transcribeFileThroughTheWindow(app, media);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(app.waitForLog(completed, 180000), qPrintable(app.log().right(3000)));
    }
    const QStringList waits = pinger.longWaits(GuiPinger::Clock::now());
    QVERIFY2(waits.isEmpty(), qPrintable(waits.join(u'\n')));
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    // The application speaks the desktop's language; the checks below read its English, so its
    // processes get an English desktop unless a test asks for another.
    void initTestCase()
    {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) qunsetenv(variable);
        qputenv("LANG", "C.UTF-8");
        AppProcess::printLogsOnFatalMessages();
    }

    // Two dictations into the focused field of each kind of application users paste into: Qt, GTK,
    // both browser engines (Chromium's is every Electron application's too; it asks for the text
    // more than once per paste) and terminals (xterm pastes PRIMARY). The field holds both, the
    // second after a blank, exactly as the history has them; the hotkey never reached it; and the
    // clipboard and the PRIMARY selection hold what they held before.
    void hotkeyDictationPastesIntoTheFocusedWindow_data()
    {
        QTest::addColumn<QString>("target");  // "qt", "gtk", "chromium", "firefox", or a terminal's program
        QTest::newRow("Qt line edit") << QStringLiteral("qt");
        QTest::newRow("GTK entry") << QStringLiteral("gtk");
        QTest::newRow("Chromium textarea") << QStringLiteral("chromium");
        QTest::newRow("Firefox ESR textarea") << QStringLiteral("firefox");
        QTest::newRow("xterm") << QStringLiteral("xterm");
        QTest::newRow("lxterminal (VTE)") << QStringLiteral("lxterminal");
    }
    void hotkeyDictationPastesIntoTheFocusedWindow()
    {
        QFETCH(QString, target);
        TempHome home;
        QVERIFY(prepareDictationHome(home));

        // The Qt window owns the clipboard with several formats; another client owns PRIMARY.
        TargetWindowProcess owner({QStringLiteral("--own-clipboard")});
        QVERIFY(owner.start());
        QCOMPARE(runTool(QStringLiteral("xclip"), {"-selection", "primary", "-i"}, "selected before").exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(selectionData(QStringLiteral("primary"), QStringLiteral("UTF8_STRING")), QByteArray("selected before"), 10000);
        // The field that takes the focus from it, and how to read it.
        std::function<QString()> field = [&] { return owner.text(); };
        std::optional<TargetWindowProcess> gtk;
        std::optional<BrowserProcess> browser;
        std::optional<TerminalProcess> terminal;
        if (target == QLatin1String("gtk")) {
            QVERIFY(gtk.emplace(QStringList{}, TargetWindowProcess::Program::GtkField).start());
            field = [&] { return gtk->text(); };
        } else if (target == QLatin1String("chromium") || target == QLatin1String("firefox")) {
            browser.emplace(target == QLatin1String("chromium") ? BrowserProcess::Kind::Chromium : BrowserProcess::Kind::Firefox);
            QVERIFY2(browser->start(), qPrintable(browser->output()));
            field = [&] { return browser->text(); };
        } else if (target != QLatin1String("qt")) {
            QVERIFY(terminal.emplace(target).start());
            field = [&] { return QString::fromUtf8(terminal->received()); };
        }

        AppProcess app(home);
        QStringList texts;  // as the history has them, oldest first
        for (int dictation = 1; dictation <= 2; ++dictation) {
            dictate(app);
            if (QTest::currentTestFailed()) return;
            QTRY_COMPARE_WITH_TIMEOUT(historyTexts(home).size(), dictation, 60000);
            texts = historyTexts(home);
            std::reverse(texts.begin(), texts.end());
            QVERIFY2(texts.last().contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(texts.last()));
            // One after the other, the second after a blank, as typed sentences.
            QTRY_COMPARE_WITH_TIMEOUT(field(), texts.join(u' '), 60000);
        }
        QFile historyFile(QDir(home.dataDirectory()).filePath("history.json"));
        QVERIFY(historyFile.open(QIODevice::ReadOnly));
        for (const QJsonValue& record : QJsonDocument::fromJson(historyFile.readAll()).array())
            QCOMPARE(record.toObject().value("source").toString(), QStringLiteral("microphone"));
        if (terminal) {
            // Byte for byte: no ^V or other control character came with the text.
            QVERIFY(terminal->waitForReceived(texts.join(u' ').toUtf8().size()));
            QCOMPARE(terminal->received(), texts.join(u' ').toUtf8());
        }
        if (target == QLatin1String("qt")) QVERIFY(!owner.keys().contains(QStringLiteral("Ctrl+Shift+Space")));
        else QCOMPARE(owner.text(), QString());  // the window that lost the focus got nothing

        // Once each paste has been taken, the clipboard holds the window's formats again and
        // PRIMARY what the other client had selected.
        QTRY_COMPARE_WITH_TIMEOUT(app.log().count(QStringLiteral("Previous clipboard contents restored")), 2, 60000);
        for (const auto& [format, data] : TargetWindowFormats::sample())
            QCOMPARE(selectionData(QStringLiteral("clipboard"), format), data);
        QCOMPARE(selectionData(QStringLiteral("primary"), QStringLiteral("UTF8_STRING")), QByteArray("selected before"));

        // The log never carries the dictated words.
        QVERIFY(!app.log().contains(QStringLiteral("ello world"), Qt::CaseInsensitive));
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // Clipboard readers beside a window that asks for the paste late, as a busy one does: a
    // clipboard manager reading 300 ms after each change of owner, a clipboard sync reading every
    // 100 ms. Their reads take nothing for the window: it gets the dictation, and the clipboard
    // its previous contents afterwards. Two dictations into a window that asks for the formats at
    // once and for the text 1.2 s or 8 s later, or handles each Ctrl+V late (8 s and 14 s after the
    // first), however it stamps its requests: the second dictation, made at once, is pasted once
    // the window has taken the first; it gets both, the second after a blank, never what the
    // clipboard held before, and nobody is told "not pasted". A window that ignores the first
    // Ctrl+V gets the second dictation on the second; the user is told the first was not pasted,
    // and it is on the clipboard afterwards. A window that never asks: the user is told, and the
    // dictation waits on the clipboard.
    void pasteWaitsForTheWindowThatTakesIt_data()
    {
        QTest::addColumn<QStringList>("reader");
        QTest::addColumn<QStringList>("window");
        QTest::addColumn<int>("dictations");
        const QStringList afterChange{"--after-change", "300"}, every{"--every", "100"};
        QTest::newRow("reader 300 ms after each change of owner") << afterChange << QStringList{"--ask-after", "1500"} << 1;
        QTest::newRow("reader every 100 ms") << every << QStringList{"--ask-after", "1500"} << 1;
        QTest::newRow("window handles each Ctrl+V late, two dictations") << afterChange << QStringList{"--late", "8000,14000"} << 2;
        QTest::newRow("text 1.2 s after the formats, no time, two dictations")
            << afterChange << QStringList{"--ask-after", "1200", "--time", "none"} << 2;
        QTest::newRow("text 8 s after the formats, stamped when asked, two dictations")
            << every << QStringList{"--ask-after", "8000", "--time", "asked"} << 2;
        QTest::newRow("each Ctrl+V late, formats stamped with the key event's time, the text with none, two dictations")
            << every << QStringList{"--late", "8000,14000", "--time", "key-then-none"} << 2;
        QTest::newRow("window ignores the first Ctrl+V, no time, two dictations")
            << afterChange << QStringList{"--skip-first", "--time", "none"} << 2;
        QTest::newRow("window never asks") << every << QStringList{"--never"} << 1;
    }
    void pasteWaitsForTheWindowThatTakesIt()
    {
        QFETCH(QStringList, reader);
        QFETCH(QStringList, window);
        QFETCH(int, dictations);
        const bool never = window.contains(QStringLiteral("--never"));
        const bool skipsFirst = window.contains(QStringLiteral("--skip-first"));
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        QCOMPARE(runTool(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"}, "copied before").exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(selectionData(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), QByteArray("copied before"), 10000);
        TargetWindowProcess readerProcess(reader, TargetWindowProcess::Program::ClipboardReader);
        QVERIFY(readerProcess.start());
        TargetWindowProcess target(window, TargetWindowProcess::Program::PasteWindow);
        QVERIFY(target.start());

        AppProcess app(home);
        // The next once the last one's keystroke is out (a press during the final pass skips it),
        // while the window has not asked for its text yet: its keystroke waits until it has.
        for (int dictation = 1; dictation <= dictations; ++dictation) {
            dictate(app);
            if (QTest::currentTestFailed()) return;
            QVERIFY2(target.waitFor(QStringLiteral("KEY Ctrl+V"), 60000), qPrintable(app.log().right(3000)));
        }
        // Each Ctrl+V after the first went once the window had answered the one before (or skipped it).
        int keys = 0, answered = 0;
        for (const QString& line : target.lines(QString())) {
            if (line.startsWith(QLatin1String("KEY ")) && keys++ > 0) QCOMPARE(answered, skipsFirst ? 0 : keys - 1);
            if (line.startsWith(QLatin1String("GOT "))) ++answered;
        }
        QTRY_COMPARE_WITH_TIMEOUT(historyTexts(home).size(), dictations, 60000);
        QStringList texts = historyTexts(home);
        std::reverse(texts.begin(), texts.end());  // oldest first
        if (never || skipsFirst) {
            QVERIFY2(app.waitForLog(QStringLiteral("Paste failed: the focused window did not ask for the text"), 120000),
                     qPrintable(app.log().right(3000)));
            QVERIFY2(app.waitForLog(QStringLiteral("shown in the menu's place: The dictation was not pasted"), 60000),
                     qPrintable(app.log().right(3000)));
        }
        if (never) {
            QCOMPARE(QString::fromUtf8(selectionData(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING"))), texts.first());
            QCOMPARE(target.lines(QStringLiteral("GOT ")), QStringList{});
        } else {
            const QStringList pasted = skipsFirst ? texts.mid(1) : texts;
            QTRY_COMPARE_WITH_TIMEOUT(target.text(), pasted.join(u' '), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(app.log().contains(QStringLiteral("Previous clipboard contents restored")), 60000);
            QCOMPARE(target.lines(QStringLiteral("GOT ")).size(), pasted.size());  // each answered by its own text
            // What the user was told is on the clipboard: the first, not pasted; else what it held before.
            const QByteArray left = skipsFirst ? texts.first().toUtf8() : QByteArray("copied before");
            QTRY_COMPARE_WITH_TIMEOUT(selectionData(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")), left, 60000);
            QCOMPARE(app.log().count(QStringLiteral("Paste failed")), skipsFirst ? 1 : 0);
        }
        // The reader read all along, each dictation among what it got.
        for (const QString& text : texts)
            QVERIFY(readerProcess.lines(QStringLiteral("READ ")).contains(QString::fromLatin1(QUrl::toPercentEncoding(text))));
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // No application's window has the keyboard focus when the paste is due: a keystroke would
    // reach nobody, or a window of ours. The user is told, and the text waits on the clipboard.
    void pasteWithNoFocusedWindowIsToldToTheUser_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("pointer over the empty desktop") << "";
        // Where a window manager puts the focus while every window is minimised.
        QTest::newRow("window manager's helper window") << "helper";
        // No window manager: the keys go to the window under the pointer, here our launcher.
        QTest::newRow("pointer over our launcher") << "launcher";
    }
    void pasteWithNoFocusedWindowIsToldToTheUser()
    {
        QFETCH(QString, focus);
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        if (focus == QLatin1String("launcher")) {
            // The panel stays away, so that the launcher is the one visible window of the process.
            QFile file(QDir(home.dataDirectory()).filePath("settings.json"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
            settings.insert("showFloatingIndicator", false);
            QVERIFY(file.resize(0) && file.write(QJsonDocument(settings).toJson()) > 0);
        }
        AppProcess app(home);
        std::optional<HelperFocusWindow> helper;
        dictate(app, [&] {
            focusTheEmptyDesktop();  // the launcher window may have had the focus
            if (focus == QLatin1String("helper")) QVERIFY(helper.emplace().hasFocus());
            if (focus == QLatin1String("launcher")) {
                const QStringList onLauncher{"search", "--sync", "--onlyvisible", "--pid", QString::number(app.pid()),
                                             "--name", "Parlanscribe", "mousemove", "--window", "%1", "20", "20"};
                QCOMPARE(runTool(QStringLiteral("xdotool"), onLauncher).exitCode, 0);
            }
        });
        if (QTest::currentTestFailed()) return;

        QVERIFY2(app.waitForLog(QStringLiteral("shown in the menu's place: The dictation was not pasted"), 60000),
                 qPrintable(app.log().right(3000)));
        const QByteArray onClipboard = selectionData(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING"));
        QVERIFY2(QString::fromUtf8(onClipboard).contains(QStringLiteral("ello world"), Qt::CaseInsensitive), onClipboard.constData());
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // A second start while one runs must not load a second model, fight over the hotkey or
    // overwrite the first one's history: it asks the first to come forward and ends before it
    // touches any file. Once the first is gone, however it went, a start runs normally.
    void secondStartBringsTheFirstForward()
    {
        TempHome home;
        QVERIFY(writeSettings(home));
        const QString lock = QDir(home.dataDirectory()).filePath(QStringLiteral("parlanscribe.lock"));
        AppProcess first(home);
        QTRY_VERIFY_WITH_TIMEOUT(lockedElsewhere(lock), 20000);
        // Its set-up has written what it writes (the settings; the model download fails at once).
        QVERIFY2(first.waitForLog(QStringLiteral("Model loading failed"), 30000), qPrintable(first.log()));
        const QStringList filesBefore = QDir(home.dataDirectory()).entryList(QDir::Files);

        AppProcess second(home);
        const std::optional<int> code = second.exitCode(20000);
        QVERIFY2(code.has_value(), qPrintable(second.log()));
        QCOMPARE(*code, 0);
        QVERIFY2(second.log().contains(QStringLiteral("already running")), qPrintable(second.log()));
        QVERIFY(!second.log().contains(QStringLiteral("started.")));
        QVERIFY2(first.waitForLog(QStringLiteral("asked this instance to come forward"), 10000), qPrintable(first.log()));
        QVERIFY(first.running());
        // Files the second one would have made (its own settings or history) are not there.
        QStringList filesAfter = QDir(home.dataDirectory()).entryList(QDir::Files);
        for (const QString& file : filesBefore) filesAfter.removeAll(file);
        QVERIFY2(filesAfter.isEmpty(), qPrintable(filesAfter.join(u' ')));

        // Killed outright: the kernel drops the lock, and the leftover socket is replaced.
        QVERIFY2(first.kill(), qPrintable(first.log().right(2000)));
        AppProcess third(home);
        QVERIFY2(third.waitForLog(QStringLiteral("started."), 20000), qPrintable(third.log()));
        QTRY_VERIFY_WITH_TIMEOUT(lockedElsewhere(lock), 10000);
        QVERIFY2(third.terminate(), qPrintable(third.log().right(2000)));
    }

    // Whatever the umask a start runs under, what it makes in the data folder is the user's alone
    // and the user's own: a later start under an ordinary umask hands over to it while it runs,
    // and takes the lock once it has ended. A lock and record an earlier version left with modes
    // that keep the user out are mended, never a reason to run unguarded; a lock that is not the
    // user's alone (another user's, as a run as root with the user's home leaves it, or one with a
    // second name) is set aside untouched and a lock of the user's own made. The program runs
    // with an ordinary user's rights (root reads and writes any file).
    void filesOfAStartUnderAnyUmaskServeTheNextStarts_data()
    {
        QTest::addColumn<int>("mask");     // the first start's umask
        QTest::addColumn<int>("planted");  // the mode of a lock and record left before it; -1: none
        QTest::addColumn<QString>("left");  // what is planted: "lock and record", "another user's lock", "lock with a second name"
        QTest::newRow("first under umask 277") << 0277 << -1 << "";
        QTest::newRow("first under umask 000") << 0 << -1 << "";
        QTest::newRow("lock and record left read-only") << 022 << 0400 << "lock and record";
        QTest::newRow("lock and record left without rights") << 022 << 0 << "lock and record";
        QTest::newRow("another user's lock") << 022 << 0600 << "another user's lock";
        QTest::newRow("lock with a second name, read-only") << 022 << 0400 << "lock with a second name";
    }
    void filesOfAStartUnderAnyUmaskServeTheNextStarts()
    {
        QFETCH(int, mask);
        QFETCH(int, planted);
        QFETCH(QString, left);
        TempHome home;
        QVERIFY(writeSettings(home));
        const QDir folder(home.dataDirectory());
        // The settings stand for the user's own: the program's files are what is looked at.
        QVERIFY(::chmod(QFile::encodeName(folder.filePath(QStringLiteral("settings.json"))).constData(), 0600) == 0);
        const QString lock = folder.filePath(QStringLiteral("parlanscribe.lock"));
        const QString record = folder.filePath(QStringLiteral("pending-temporaries"));
        const QByteArray lockLines = "4321\n/run/user/4242/parlanscribe-4242-0123456789abcdef.socket\n";
        if (planted >= 0) {
            const QStringList files = left == QLatin1String("lock and record") ? QStringList{lock, record} : QStringList{lock};
            for (const QString& file : files) {
                QVERIFY(TestFiles::write(file, file == lock && files.size() == 1 ? lockLines : QByteArray()));
                QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(planted)) == 0);
            }
        }
        // A user id nobody on the test machine has.
        if (left == QLatin1String("another user's lock")) QVERIFY(::chown(QFile::encodeName(lock).constData(), 4242, 4242) == 0);
        const QString secondName = QDir(home.path()).filePath(QStringLiteral("lock-again"));
        if (left == QLatin1String("lock with a second name"))
            QVERIFY(::link(QFile::encodeName(lock).constData(), QFile::encodeName(secondName).constData()) == 0);
        struct stat plantedLock {};
        ::lstat(QFile::encodeName(lock).constData(), &plantedLock);
        const auto under = [](int umask) {
            return [umask] {
                withoutRootsFileRights();
                ::umask(mode_t(umask));
            };
        };
        const auto startsGuarded = [&](AppProcess& app) {
            QVERIFY2(app.waitForLog(QStringLiteral("started."), 30000), qPrintable(app.log()));
            QTRY_VERIFY_WITH_TIMEOUT(lockedElsewhere(lock), 20000);
            for (const QString& unguarded : {QStringLiteral("Cannot open the instance lock"), QStringLiteral("record of temporary files was set aside")})
                QVERIFY2(!app.log().contains(unguarded), qPrintable(app.log()));
        };
        const auto handsOver = [&](AppProcess& running) {
            AppProcess later(home, {}, QProcessEnvironment::systemEnvironment(), under(022));
            QCOMPARE(later.exitCode(30000), std::optional<int>(0));
            QVERIFY2(later.log().contains(QStringLiteral("already running")), qPrintable(later.log()));
            QVERIFY2(running.waitForLog(QStringLiteral("asked this instance to come forward"), 10000), qPrintable(running.log()));
        };

        AppProcess first(home, {}, QProcessEnvironment::systemEnvironment(), under(mask));
        startsGuarded(first);
        if (QTest::currentTestFailed()) return;
        // Its set-up has written what it writes (the settings; the model download fails at once).
        QVERIFY2(first.waitForLog(QStringLiteral("Model loading failed"), 30000), qPrintable(first.log()));
        // A lock not the user's alone was kept aside as it was, and the user told.
        const QStringList keptAside = folder.entryList({QStringLiteral("parlanscribe.lock.invalid-*")}, QDir::AllEntries | QDir::System);
        if (left == QLatin1String("another user's lock") || left == QLatin1String("lock with a second name")) {
            QCOMPARE(keptAside.size(), 1);
            const QString kept = folder.filePath(keptAside.first());
            struct stat info {};
            QVERIFY(::lstat(QFile::encodeName(kept).constData(), &info) == 0);
            QCOMPARE(info.st_ino, plantedLock.st_ino);
            QCOMPARE(info.st_uid, plantedLock.st_uid);
            QCOMPARE(info.st_mode, plantedLock.st_mode);
            QCOMPARE(TestFiles::read(kept), lockLines);
            QVERIFY2(first.log().contains(QStringLiteral("Kept it as ") + keptAside.first()), qPrintable(first.log()));
            QVERIFY2(first.waitForLog(QStringLiteral("A problem with the instance lock"), 30000), qPrintable(first.log()));
        } else {
            QCOMPARE(keptAside, QStringList());
        }
        QDirIterator made(home.dataDirectory(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        QStringList modes;
        while (made.hasNext()) {
            const QString path = made.next();
            if (keptAside.contains(QFileInfo(path).fileName())) continue;  // the user's to look at, as it was
            struct stat info {};
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &info) == 0);
            if ((info.st_mode & 07777) != (S_ISDIR(info.st_mode) ? 0700 : 0600))
                modes << QStringLiteral("%1 %2").arg(folder.relativeFilePath(path)).arg(info.st_mode & 07777, 0, 8);
        }
        QVERIFY2(modes.isEmpty(), qPrintable(modes.join(QStringLiteral(", "))));
        // The socket later starts reach it through is the user's alone, and open to the user.
        struct stat socket {};
        QVERIFY(::stat(QFile::encodeName(instanceSocket(home)).constData(), &socket) == 0);
        QCOMPARE(socket.st_mode & 0277, mode_t(0200));
        handsOver(first);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(first.terminate(), qPrintable(first.log().right(2000)));

        AppProcess next(home, {}, QProcessEnvironment::systemEnvironment(), under(022));
        startsGuarded(next);
        if (QTest::currentTestFailed()) return;
        handsOver(next);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(next.terminate(), qPrintable(next.log().right(2000)));
    }

    // Another client holds the hotkey (here another user's copy, with its own data folder): the
    // user is told once, where notifications go on this desktop (no notification service and no
    // tray here, so the launcher window).
    void hotkeyHeldElsewhereIsToldToTheUser()
    {
        TempHome holderHome, home;
        QVERIFY(writeSettings(holderHome) && writeSettings(home));
        AppProcess holder(holderHome);
        QVERIFY2(holder.waitForLog(QStringLiteral("Hotkey manager started"), 30000), qPrintable(holder.log()));
        AppProcess app(home);
        const QString told = QStringLiteral("shown in the menu's place: Global hotkey unavailable");
        QVERIFY2(app.waitForLog(told, 30000), qPrintable(app.log()));
        QTest::qWait(500);
        QCOMPARE(app.log().count(told), 1);
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
        QVERIFY(holder.terminate());
    }

    // A new user's first start opens the first-run guide in place of the set-up: no model is
    // fetched until the guide asks for it. The hotkey is held at once, so that its presses never
    // reach the guide as keys: pressed with the guide focused, on its first screen and on the
    // model's, it clicks no button and fetches nothing, and each press says what is missing.
    void firstStartOpensTheGuideAndHoldsTheHotkey()
    {
        TempHome home;
        LocalHttpServer hub;  // answers 404 to everything, and counts
        const std::string modelPath = "/ggerganov/whisper.cpp/resolve/main/" + ModelInfo::defaultModel().filename.toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PARLANSCRIBE_HUB_URL"), QString::fromStdString(hub.baseUrl()));
        AppProcess app(home, {}, env);
        QVERIFY2(app.waitForLog(QStringLiteral("started."), 20000), qPrintable(app.log()));
        QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 20000), qPrintable(app.log()));
        // The launcher window, where the notices go on this desktop, may take the focus: each key
        // below is meant for the guide.
        const auto focusGuide = [] {
            const QStringList focus{QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Welcome to Parlanscribe$"),
                                    QStringLiteral("windowfocus"), QStringLiteral("--sync")};
            return runTool(QStringLiteral("xdotool"), focus).exitCode == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(focusGuide(), 20000);
        QTest::qWait(500);

        const QString told = QStringLiteral("shown in the menu's place: Dictation did not start");
        QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
        QVERIFY2(app.waitForLog(told, 10000), qPrintable(app.log()));
        QTest::qWait(500);
        QVERIFY2(!app.log().contains(QStringLiteral("Advanced to step")), qPrintable(app.log()));

        // The keyboard does reach the guide: Return goes on to the model's screen, whose focused
        // button is the download.
        QVERIFY(focusGuide());
        QVERIFY2(returnUntil(app, QStringLiteral("Advanced to step: Microphone")), qPrintable(app.log()));
        QVERIFY2(returnUntil(app, QStringLiteral("Advanced to step: Hotkey and paste")), qPrintable(app.log()));
        QVERIFY2(returnUntil(app, QStringLiteral("Advanced to step: Model")), qPrintable(app.log()));
        QTest::qWait(500);
        for (int press = 2; press <= 3; ++press) {
            QVERIFY(focusGuide());
            QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
            QTRY_COMPARE_WITH_TIMEOUT(app.log().count(told), press, 10000);
        }
        QTest::qWait(1000);
        QCOMPARE(hub.requestCount(modelPath), 0);
        QVERIFY2(!app.log().contains(QStringLiteral("Model loading failed")), qPrintable(app.log()));
        // Return there does fetch: the presses above were the hotkey's alone.
        QVERIFY(focusGuide());
        QVERIFY(pressKey(QStringLiteral("Return")));
        QTRY_COMPARE_WITH_TIMEOUT(hub.requestCount(modelPath), 1, 20000);
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // A value that can't be used costs that setting alone: the finished guide and the rest stay,
    // the file as it was is kept aside, and the user is told which settings were reset. A file
    // that is no JSON at all gives the defaults (the guide again), kept aside and told as well.
    void unreadableSettingsAreTold_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("guide");
        QByteArray badValue = settingsJson();
        badValue.replace("\"insertionMode\":\"autoInsert\"", "\"insertionMode\":\"paste\"");
        QTest::newRow("one bad value") << badValue << QStringLiteral("Some settings could not be read") << false;
        QTest::newRow("not JSON") << settingsJson().left(40) << QStringLiteral("Settings could not be read") << true;
    }
    void unreadableSettingsAreTold()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, told);
        QFETCH(bool, guide);
        TempHome home;
        QVERIFY(QDir().mkpath(home.dataDirectory()));
        QFile file(QDir(home.dataDirectory()).filePath("settings.json"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size());
        file.close();

        AppProcess app(home);
        QVERIFY2(app.waitForLog(QStringLiteral("shown in the menu's place: ") + told, 30000), qPrintable(app.log()));
        const QStringList kept = QDir(home.dataDirectory()).entryList({QStringLiteral("settings.json.invalid-*")});
        QCOMPARE(kept.size(), 1);
        // The guide runs again only when the finished one could not be read: else the set-up runs.
        const QString setUp = QStringLiteral("Model loading failed");
        if (!guide) QVERIFY2(app.waitForLog(setUp, 30000), qPrintable(app.log()));
        else QVERIFY2(app.waitForLog(QStringLiteral("started."), 20000) && !app.log().contains(setUp), qPrintable(app.log()));
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // What cannot be had (the model, the sound server) is told, and each press of the hotkey that
    // cannot record says why. Under a Russian desktop, whose C library and libpulse speak Russian
    // too, the log still names all of it in English.
    void failuresAreLoggedInEnglishUnderARussianDesktop_data()
    {
        QTest::addColumn<bool>("soundServerRefuses");
        QTest::addColumn<QString>("ready");  // logged once the start has met the failure
        QTest::addColumn<QString>("cause");  // logged again at each press
        QTest::newRow("model missing") << false << QStringLiteral("shown in the menu's place: Speech model unavailable")
                                       << QStringLiteral("shown in the menu's place: Dictation did not start");
        QTest::newRow("sound server refusing") << true << QStringLiteral("Model loaded successfully")
                                               << QStringLiteral("No connection to the sound server: Connection refused");
    }
    void failuresAreLoggedInEnglishUnderARussianDesktop()
    {
        QFETCH(bool, soundServerRefuses);
        QFETCH(QString, ready);
        QFETCH(QString, cause);
        const QString locales = compiledLocaleFolder(QStringLiteral("ru_RU.UTF-8"));
        if (locales.isEmpty()) QSKIP("no Russian locale could be compiled (localedef, package locales)");
        TempHome home;
        // The model download fails at once without a model; with it, the dictation set-up loads it.
        QVERIFY(soundServerRefuses ? prepareDictationHome(home) : writeSettings(home));
        QProcessEnvironment russian = QProcessEnvironment::systemEnvironment();
        russian.insert(QStringLiteral("LOCPATH"), locales);
        russian.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
        russian.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
        if (soundServerRefuses) {
            // Nothing listens there: the server refuses, as one that is not running does.
            russian.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + home.filePath(QStringLiteral("no-sound-server")));
            // The desktop really speaks Russian: libpulse's own tool says the refusal so.
            QProcess probe;
            probe.setProcessEnvironment(russian);
            probe.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            QVERIFY(probe.waitForFinished(30000));
            const QString said = QString::fromUtf8(probe.readAllStandardError() + probe.readAllStandardOutput());
            QVERIFY2(said.contains(QStringLiteral("Соединение отвергнуто")), qPrintable(said));
        }
        AppProcess app(home, {}, russian);
        QVERIFY2(app.waitForLog(ready, 60000), qPrintable(app.log()));
        QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));

        const QString startTold = QStringLiteral("shown in the menu's place: Dictation did not start");
        for (int press = 1; press <= 2; ++press) {
            QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")}).exitCode, 0);
            QTRY_COMPARE_WITH_TIMEOUT(app.log().count(startTold), press, 30000);
            QVERIFY2(app.log().count(cause) >= press, qPrintable(app.log()));
        }
        if (!soundServerRefuses) {
            QCOMPARE(app.log().count(ready), 1);
            // The failed download is logged once, in English only: no line repeats it translated.
            QCOMPARE(app.log().count(QStringLiteral("Model loading failed")), 1);
        }
        const QRegularExpressionMatch cyrillic = QRegularExpression(QStringLiteral(".*\\p{Cyrillic}.*")).match(app.log());
        QVERIFY2(!cyrillic.hasMatch(), qPrintable(cyrillic.captured()));
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // A FIFO where a data file belongs would block whoever opens it for reading: it counts as an
    // unreadable file (kept aside where a damaged one is), and start, a second start and quit go
    // on.
    void dataFileAsFifoBlocksNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("startedWhen");  // logged once the start went past the file
        QTest::addColumn<bool>("keptAside");
        QTest::newRow("settings") << "settings.json" << "shown in the menu's place: Settings could not be read" << true;
        QTest::newRow("history") << "history.json" << "Model loaded successfully" << true;
        // Unchecked, the scripted model no longer counts as the published one.
        QTest::newRow("model check") << "ggml-large-v3-turbo.bin.verified" << "Model loading failed" << false;
        // Hashed before it is trusted: refused as not the published file, and fetched again.
        QTest::newRow("model") << "ggml-large-v3-turbo.bin" << "Model download failed" << false;
        // A later start reads the running one's socket from it.
        QTest::newRow("instance lock") << "parlanscribe.lock" << "A problem with the instance lock" << true;
    }
    void dataFileAsFifoBlocksNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, startedWhen);
        QFETCH(bool, keptAside);
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        const QString path = QDir(home.dataDirectory()).filePath(file);
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        AppProcess app(home);
        QVERIFY2(app.waitForLog(startedWhen, 60000), qPrintable(app.log()));
        QCOMPARE(QDir(home.dataDirectory()).entryList({file + QStringLiteral(".invalid-*")}, QDir::Files | QDir::System).size(), keptAside ? 1 : 0);
        AppProcess again(home);
        QCOMPARE(again.exitCode(30000), std::optional<int>(0));
        QVERIFY2(app.waitForLog(QStringLiteral("Another start asked this instance to come forward"), 10000), qPrintable(app.log()));
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // A recorded temporary on a share that never answers (here a FUSE file system whose look-ups
    // never return) holds neither the start nor the quit: the sweep gives it up after its deadline
    // and keeps it for a later start. Named both as an older version wrote it and with identity.
    // A thread stuck in a FUSE request the server has read cannot die until it is answered, so the
    // check runs in a small process of ours, which is what stays behind; the application ends for
    // good at every quit, and later starts leave the share alone while its mount is unchanged.
    void deadShareInTheTemporariesRecordHoldsNothing()
    {
        if (!StallingFileSystem::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        TempHome home;
        QVERIFY(writeSettings(home));
        const QString lock = QDir(home.dataDirectory()).filePath(QStringLiteral("parlanscribe.lock"));
        const QString mountPoint = home.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(mountPoint));
        const std::string leftover = "out.m4a.tmp-0123456789abcdef";
        StallingFileSystem share(mountPoint.toStdString(), {{leftover, StallingFileSystem::Behaviour::LookupNeverAnswers, "/dev/null"}});
        QVERIFY(share.mounted());
        const QByteArray path = QFile::encodeName(mountPoint) + '/' + QByteArray::fromStdString(leftover);
        const QByteArray recorded = path + '\0' + "1 1 2 -1 0 " + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + " 0 0 " + path + '\0';
        QFile record(QDir(home.dataDirectory()).filePath(QStringLiteral("pending-temporaries")));
        QVERIFY(record.open(QIODevice::WriteOnly) && record.write(recorded) == recorded.size());
        record.close();

        const QString checkProgram = QFileInfo(QStringLiteral(PARLANSCRIBE_BINARY)).dir().filePath(QStringLiteral("parlanscribe-leftover-check"));
        const auto checksRunning = [&checkProgram] {
            QList<qint64> residentKiB;
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != checkProgram) continue;
                QFile status(QStringLiteral("/proc/%1/status").arg(pid));
                qint64 kiB = 0;
                if (status.open(QIODevice::ReadOnly))
                    for (const QByteArray& line : status.readAll().split('\n'))
                        if (line.startsWith("VmRSS:")) kiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
                residentKiB << kiB;
            }
            return residentKiB;
        };
        const qsizetype before = checksRunning().size();
        for (int cycle = 1; cycle <= 3; ++cycle) {
            AppProcess app(home);
            QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 30000), qPrintable(app.log()));
            QVERIFY2(app.waitForLog(QStringLiteral("Swept the temporaries of earlier runs: 1 kept"), 30000), qPrintable(app.log()));
            QCOMPARE(app.log().contains(QStringLiteral("does not answer; kept for a later start")), cycle == 1);
            QElapsedTimer quitting;
            quitting.start();
            app.askToTerminate();
            QVERIFY2(app.waitForLog(QStringLiteral("Parlanscribe stopped."), 10000), qPrintable(app.log().right(2000)));
            QTRY_VERIFY_WITH_TIMEOUT(!lockedElsewhere(lock), 10000);
            // Ended for good, with the share still dead.
            QCOMPARE(app.exitCode(10000), std::optional<int>(0));
            qInfo("cycle %d: ended %lld ms after SIGTERM", cycle, static_cast<long long>(quitting.elapsed()));
        }
        // What waits on the share now: one check process, small.
        const QList<qint64> left = checksRunning();
        const qsizetype waiting = left.size() - before;
        const qint64 residentKiB = std::accumulate(left.begin(), left.end(), qint64(0));
        qInfo("after 3 cycles: %lld check process(es) wait on the share, %lld KiB resident", static_cast<long long>(waiting),
              static_cast<long long>(residentKiB));
        QCOMPARE(waiting, qsizetype(1));
        QVERIFY2(residentKiB < 20 * 1024, qPrintable(QString::number(residentKiB)));
        share.unmount();
        QVERIFY2(record.open(QIODevice::ReadOnly) && record.readAll().contains("2 1 2 -1 0 "), "the entry is kept, marked stalled");
    }

    // A dictionary that turns a few words into megabytes (entries feeding each other, one huge
    // `to`) costs the dictation nothing: the bounded text is recorded within seconds, the user is
    // told which entry was cut, and a termination then exits at once with the history saved.
    void hostileDictionaryIsBoundedAndQuitsOnTermination_data()
    {
        QTest::addColumn<QJsonArray>("replacements");
        QTest::addColumn<QString>("kept");  // in the recorded text
        const auto entry = [](const QString& from, const QString& to) {
            return QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"from", from}, {"to", to}};
        };
        QJsonArray chain{entry(QStringLiteral("hello"), QStringLiteral("r0 r0"))};
        for (int i = 1; i < 22; ++i) chain.append(entry(QStringLiteral("r%1").arg(i - 1), QStringLiteral("r%1 r%1").arg(i)));
        QTest::newRow("chain of 22") << chain << QStringLiteral("r10 r10");
        QTest::newRow("one 8 MB word") << QJsonArray{entry(QStringLiteral("hello"), QString(8 << 20, u'x'))}
                                       << QStringLiteral("ello world");
        QTest::newRow("1 MB of words") << QJsonArray{entry(QStringLiteral("hello"), QStringLiteral("lorem ipsum ").repeated(87382))}
                                       << QStringLiteral("ello world");
    }
    void hostileDictionaryIsBoundedAndQuitsOnTermination()
    {
        QFETCH(QJsonArray, replacements);
        QFETCH(QString, kept);
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        QJsonObject settings = QJsonDocument::fromJson(settingsJson()).object();
        settings.insert("insertionMode", "copyOnly");
        settings.insert("dictionary", QJsonObject{{"promptTerms", QJsonArray()}, {"replacements", replacements}});
        QFile settingsFile(QDir(home.dataDirectory()).filePath("settings.json"));
        QVERIFY(settingsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(settingsFile.write(QJsonDocument(settings).toJson(QJsonDocument::Compact)) > 0);
        settingsFile.close();

        AppProcess app(home);
        dictate(app);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(app.waitForLog(QStringLiteral("shown in the menu's place: Dictionary replacement stopped"), 30000),
                 qPrintable(app.log().right(3000)));

        const auto recorded = [&]() -> QString {
            QFile history(QDir(home.dataDirectory()).filePath("history.json"));
            if (!history.open(QIODevice::ReadOnly)) return {};
            const QJsonArray records = QJsonDocument::fromJson(history.readAll()).array();
            return records.size() == 1 ? records.first().toObject().value("text").toString() : QString();
        };
        // Written on the history's own thread, once the text was final.
        QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 10000);
        const QString text = recorded();
        QVERIFY2(text.contains(kept, Qt::CaseInsensitive) && text.size() < 64 * 1024, qPrintable(text.left(200)));
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
        QCOMPARE(recorded(), text);
    }

    // A termination (what a logout or a shutdown sends) during a recording keeps what was
    // recognised: the live text goes to the history file, and the process ends within its quit's
    // bound (four seconds, then the teardown). Right after the stop, with a model of the published
    // one's size, the final pass's encoder sees its abort only after seconds: the quit keeps what
    // it can and does not wait for it. With nothing to keep, that model's 1.6 GB of weights are
    // not freed one by one: the process's end frees them. A live text never covers the whole
    // recording (the tail, the chunk in flight, and here, fed faster than the published model's
    // shape recognises it, the stretches live recognition skipped to keep up): the recording is
    // kept too, and the next start (its model saying other words) recognises the whole of it into
    // the record the quit left, dated when it was spoken: one record, with the words of every 30 s
    // window of the recording.
    void terminationKeepsTheDictation_data()
    {
        // "recording": live text shown; "final pass": right after the stop; "skipping": live
        // recognition fell behind and skipped ahead; "short": shorter than the first live chunk, so
        // no text yet (the recording is kept, and the next start recognises it into the history);
        // "nothing": nothing dictated.
        QTest::addColumn<QString>("during");
        QTest::addColumn<bool>("startAgain");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("hangUpIgnored");  // by whoever started it, as nohup does
        QTest::newRow("recording, then a second start") << "recording" << true << SIGTERM << false;
        QTest::newRow("final pass, published model's size, then a second start") << "final pass" << true << SIGTERM << false;
        QTest::newRow("live recognition skipping ahead, published model's size, then a second start") << "skipping" << true << SIGTERM
                                                                                                    << false;
        QTest::newRow("nothing to keep, published model's size") << "nothing" << false << SIGTERM << false;
        QTest::newRow("short dictation, no text yet, then a second start") << "short" << true << SIGTERM << false;
        // The terminal it was started from closes, or the login's scope ends.
        QTest::newRow("recording, hang-up") << "recording" << false << SIGHUP << false;
        // Then the hang-up is nobody's, and only the termination after it quits.
        QTest::newRow("recording, hang-up ignored by its starter") << "recording" << false << SIGHUP << true;
    }
    void terminationKeepsTheDictation()
    {
        QFETCH(QString, during);
        QFETCH(bool, startAgain);
        QFETCH(int, signal);
        QFETCH(bool, hangUpIgnored);
        const bool afterStop = during == QLatin1String("final pass");
        const bool idle = during == QLatin1String("nothing");
        const bool skipping = during == QLatin1String("skipping");
        const bool shortDictation = during == QLatin1String("short");
        TempHome home;
        const bool published = afterStop || idle || skipping;
        const WhisperModelSpec spec = published ? WhisperModelSpec::largeV3Turbo() : WhisperModelSpec::tinyTest();
        QVERIFY(prepareDictationHome(home, spec));
        const std::function<void()> ignoreHangUp = [] { ::signal(SIGHUP, SIG_IGN); };
        AppProcess app(home, {}, QProcessEnvironment::systemEnvironment(), hangUpIgnored ? ignoreHangUp : std::function<void()>());
        const QDateTime pressed = QDateTime::currentDateTimeUtc();
        if (published) {
            // 1.6 GB of weights: their load alone took over 52 s beside a build at load 50.
            QVERIFY(app.waitForLog(QStringLiteral("Model loaded successfully"), 180000));
            if (afterStop) dictate(app);
            if (QTest::currentTestFailed()) return;
        } else {
            QVERIFY2(app.waitForLog(QStringLiteral("Model loaded successfully"), 60000), qPrintable(app.log()));
            QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));
        }
        // Sixty seconds at sixteen times their pace: the published model's shape takes about a third
        // of a live chunk's length on a quiet machine with AVX-512, so it falls behind within seconds.
        MicFeeder mic(TestAudio::tone(skipping ? 60.0 : shortDictation ? 2.0 : 8.0), skipping ? 16.0 : 1.0);
        QVERIFY(mic.isOpen());
        if (idle) {
            QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));
        } else if (shortDictation) {
            QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
            QVERIFY2(app.waitForLog(QStringLiteral("Capturing from"), 10000), qPrintable(app.log()));
            QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 10000);
        } else if (!afterStop) {
            QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));
            QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
            const QRegularExpression liveText(QStringLiteral("Transcription: confirmed=<[1-9]\\d* characters>|pending=<[1-9]"));
            QElapsedTimer recording;
            recording.start();
            while (!liveText.match(app.log()).hasMatch() || (skipping && !app.log().contains(QStringLiteral("skipping ahead")))) {
                QVERIFY2(app.running(), "the program ended while recording");
                QVERIFY2(recording.elapsed() < 60000, qPrintable(QStringLiteral("no live text (or no skip) within 60 s of the press\n")
                                                                 + app.log().right(3000)));
                QTest::qWait(20);
            }
            if (skipping) QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 60000);
        }

        QElapsedTimer quitting;
        quitting.start();
        app.sendSignal(signal);
        if (hangUpIgnored) app.askToTerminate();
        QCOMPARE(app.exitCode(30000), std::optional<int>(0));
        const char* sent = hangUpIgnored ? "SIGHUP, then SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
        qInfo("ended %lld ms after %s %s", static_cast<long long>(quitting.elapsed()), sent,
              idle ? "with nothing to keep" : afterStop ? "right after the stop" : "while recording");
        QVERIFY2(quitting.elapsed() < 8000, qPrintable(app.log().right(3000)));
        const bool hungUp = signal == SIGHUP && !hangUpIgnored;
        QCOMPARE(app.log().contains(QStringLiteral("Hang-up: termination requested.")), hungUp);
        QCOMPARE(app.log().contains(QStringLiteral("Termination requested.")), !hungUp);
        if (idle) {
            QVERIFY(!QFile::exists(QDir(home.dataDirectory()).filePath("history.json")));
            return;
        }

        // What the quit kept: the live text (a two-second dictation has none when its final pass is
        // cut), as a record that says it is incomplete, and the recording, named by that record.
        const QJsonArray kept = historyRecords(home.dataDirectory());
        const QDir folder(QDir(home.dataDirectory()).filePath(QStringLiteral("kept-dictations")));
        const QStringList files = folder.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString recording = folder.filePath(files.first());
        if (kept.isEmpty()) {
            QVERIFY2(afterStop || shortDictation, qPrintable(app.log().right(3000)));
            QVERIFY2(app.log().contains(QStringLiteral("A dictation's recording was kept for the next start")), qPrintable(app.log().right(3000)));
            QVERIFY2(QRegularExpression(QStringLiteral("^dictation-\\d+-en\\.wav$")).match(files.first()).hasMatch(), qPrintable(files.first()));
        } else {
            QCOMPARE(kept.size(), 1);
            const QJsonObject record = kept.first().toObject();
            QCOMPARE(record.value("source").toString(), QStringLiteral("microphone"));
            QCOMPARE(record.value("incomplete"), QJsonValue(true));
            QVERIFY2(record.value("text").toString().contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(record.value("text").toString()));
            const QString id = QString::fromLatin1(QUuid(record.value("id").toString()).toRfc4122().toHex());
            QVERIFY2(files.first().startsWith(QStringLiteral("recording-")) && files.first().endsWith(id + QStringLiteral(".wav")), qPrintable(files.first()));
            if (!afterStop)
                QVERIFY2(app.log().contains(QStringLiteral("Keeping the live text of the recording under way.")), qPrintable(app.log().right(3000)));
        }
        if (!startAgain) return;

        // The next start, its model saying other words: the record holds what it recognises.
        const qsizetype samples = (QFileInfo(recording).size() - 44) / 2;
        QVERIFY(writeScriptedModel(home.dataDirectory(), spec, {" whole", " recording"}));
        AppProcess again(home);
        QVERIFY2(again.waitForLog(QStringLiteral("A kept recording was recognised, and removed."), 600000), qPrintable(again.log().right(3000)));
        QVERIFY2(again.waitForLog(QStringLiteral("shown in the menu's place: Dictation recovered"), 10000), qPrintable(again.log().right(3000)));
        QVERIFY2(again.terminate(), qPrintable(again.log().right(2000)));
        QVERIFY(folder.entryList(QDir::Files).isEmpty());
        const QJsonArray records = historyRecords(home.dataDirectory());
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first().toObject();
        const QString text = record.value("text").toString();
        QVERIFY2(!text.contains(QStringLiteral("hello"), Qt::CaseInsensitive) && !record.contains("incomplete"), qPrintable(text));
        // Every window of the recording, the stretches live recognition skipped and the tail among
        // them (a last one too short for whisper.cpp to hear the scripted second may say nothing).
        const QList<WindowedRecognition::Window> windows = WindowedRecognition::plan(samples);
        const auto heard = std::count_if(windows.begin(), windows.end(), [](const WindowedRecognition::Window& window) {
            return window.end - window.begin >= TestAudio::kSampleRate;
        });
        const qsizetype said = text.count(QStringLiteral("whole recording"), Qt::CaseInsensitive);
        qInfo("%s: the record holds the words of %lld of the recording's %lld windows", QTest::currentDataTag(),
              static_cast<long long>(said), static_cast<long long>(windows.size()));
        QVERIFY2(said >= heard && said <= windows.size(), qPrintable(QStringLiteral("%1 of %2 windows: %3").arg(said).arg(windows.size()).arg(text)));
        const QDateTime spokenAt = QDateTime::fromString(record.value("timestamp").toString(), Qt::ISODate);
        if (!kept.isEmpty()) {
            QCOMPARE(record.value("id"), kept.first().toObject().value("id"));
            QCOMPARE(record.value("timestamp"), kept.first().toObject().value("timestamp"));
        }
        QVERIFY2(spokenAt.toSecsSinceEpoch() >= pressed.toSecsSinceEpoch() - 1 && spokenAt <= pressed.addSecs(240),
                 qPrintable(spokenAt.toString(Qt::ISODate)));
    }

    // A dictation of twenty minutes and more in which nothing is recognised (the model here gives
    // no word live, as the published model's shape gives none on a loaded machine) is written to a
    // file as it is recorded, the user's alone under a umask of 000. A termination only closes that
    // file, within the quit's bound, as a kept recording; a kill leaves it as it was being written.
    // Either way the next start (its model saying "hello world" now) recognises the whole of it
    // into the history, dated when it was spoken, and removes it. The microphone is fed sixteen
    // times as fast as real time. No test starts busy loops: this one was run beside 24 by hand.
    void longDictationIsKeptByAQuitOrAKill_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGKILL") << SIGKILL;
    }
    void longDictationIsKeptByAQuitOrAKill()
    {
        QFETCH(int, signal);
        TempHome home;
        QVERIFY(prepareDictationHome(home, WhisperModelSpec::tinyTest(), {" Субтитры"}));
        AppProcess app(home, {}, QProcessEnvironment::systemEnvironment(), [] { ::umask(0); });
        QVERIFY2(app.waitForLog(QStringLiteral("Model loaded successfully"), 60000), qPrintable(app.log()));
        QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));
        constexpr qint64 kMinutes = 20;
        constexpr qint64 kWanted = 44 + 2 * qint64(TestAudio::kSampleRate) * 60 * kMinutes;
        // Fed in five-minute pieces until the file holds enough: a busy machine drops some on the
        // way. The next piece starts before the last one goes: a FIFO with no writer ends the sound.
        const std::vector<float> piece = TestAudio::tone(300.0);
        std::list<MicFeeder> mic;
        QVERIFY(mic.emplace_back(piece, 16.0).isOpen());
        const QDateTime pressed = QDateTime::currentDateTimeUtc();
        QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
        QVERIFY2(app.waitForLog(QStringLiteral("Capturing from"), 60000), qPrintable(app.log()));
        const QDir folder(QDir(home.dataDirectory()).filePath(QStringLiteral("kept-dictations")));
        QString recording;
        QTRY_VERIFY_WITH_TIMEOUT(!(recording = onlyFileIn(folder, QStringLiteral("recording-*.wav"))).isEmpty(), 60000);
        QCOMPARE(QFileInfo(recording).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QElapsedTimer fed;
        fed.start();
        while (QFileInfo(recording).size() < kWanted) {
            QVERIFY2(app.running(), qPrintable(app.log().right(3000)));
            QVERIFY2(fed.elapsed() < 15 * 60 * 1000, "the file did not hold twenty minutes within fifteen");
            if (mic.back().finished()) {
                QVERIFY(mic.emplace_back(piece, 16.0).isOpen());
                mic.pop_front();
            }
            QTest::qWait(200);
        }
        qInfo("%s: the file held %lld minutes %lld s after the press", QTest::currentDataTag(), static_cast<long long>(kMinutes),
              static_cast<long long>(fed.elapsed() / 1000));
        const QRegularExpression liveText(QStringLiteral("Transcription: confirmed=<[1-9]\\d* characters>|pending=<[1-9]"));
        QVERIFY2(!liveText.match(app.log()).hasMatch(), "words were recognised live");

        QElapsedTimer ending;
        ending.start();
        const qint64 pid = app.pid();
        app.sendSignal(signal);
        QString kept;
        if (signal == SIGTERM) {
            QCOMPARE(app.exitCode(30000), std::optional<int>(0));
            qInfo("%s: ended %lld ms after the signal", QTest::currentDataTag(), static_cast<long long>(ending.elapsed()));
            QVERIFY2(ending.elapsed() < 8000, qPrintable(app.log().right(3000)));
            QVERIFY2(app.log().contains(QStringLiteral("A dictation's recording was kept for the next start")), qPrintable(app.log().right(3000)));
            // Closed: its kept name and its header's sizes filled in.
            QVERIFY(onlyFileIn(folder, QStringLiteral("recording-*")).isEmpty());
            kept = onlyFileIn(folder, QStringLiteral("dictation-*-en.wav"));
            QVERIFY2(!kept.isEmpty(), qPrintable(folder.entryList().join(u' ')));
            QFile file(kept);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray header = file.read(44);
            QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 40), quint32(file.size() - 44));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!isRunning(int(pid)), 30000);
            kept = recording;
        }
        QVERIFY2(QFileInfo(kept).size() >= kWanted, qPrintable(QString::number(QFileInfo(kept).size())));
        const qint64 spokenMs = QFileInfo(kept).fileName().section(u'-', 1, 1).toLongLong();
        QVERIFY(spokenMs >= pressed.toMSecsSinceEpoch() - 1000 && spokenMs <= pressed.toMSecsSinceEpoch() + 60000);

        // The next start, once its model is loaded.
        QVERIFY(writeScriptedModel(home.dataDirectory(), WhisperModelSpec::tinyTest(), {" hello", " world"}));
        AppProcess again(home);
        QVERIFY2(again.waitForLog(QStringLiteral("A kept recording was recognised, and removed."), 600000), qPrintable(again.log().right(3000)));
        QVERIFY2(folder.entryList(QDir::Files).isEmpty(), qPrintable(folder.entryList().join(u' ')));
        const QJsonArray records = historyRecords(home.dataDirectory());
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first().toObject();
        QVERIFY2(record.value("text").toString().contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(record.value("text").toString()));
        QCOMPARE(QDateTime::fromString(record.value("timestamp").toString(), Qt::ISODate).toSecsSinceEpoch(), spokenMs / 1000);
        QVERIFY2(again.terminate(), qPrintable(again.log().right(2000)));
    }

    // The data folder on a share that stops answering under a dictation with nothing recognised:
    // the recording goes on, its file takes what its queue holds and then, past a minute of sound,
    // nothing more (and says so); the window answers, and a termination ends the process within
    // its bound. Where the share answers again before the quit, the quit keeps the whole
    // recording, what the file lacked written from the dictation's own; where it does not, the
    // file keeps what was written before the stall, which the next start recognises.
    void dataFolderStallingUnderADictationHoldsNothing_data()
    {
        QTest::addColumn<bool>("answersBeforeTheQuit");
        QTest::newRow("answers again before the quit") << true;
        QTest::newRow("stalled through the quit") << false;
    }
    void dataFolderStallingUnderADictationHoldsNothing()
    {
        QFETCH(bool, answersBeforeTheQuit);
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        TempHome home;
        QVERIFY(prepareDictationHome(home, WhisperModelSpec::tinyTest(), {" Субтитры"}));
        const QString data = home.filePath(QStringLiteral("data"));
        const QString backing = home.filePath(QStringLiteral("backing"));
        QVERIFY(QDir().rename(data, backing) && QDir().mkpath(data));
        StallingShare share(data, backing);
        QVERIFY(share.mounted());
        const QString backingData = QDir(backing).filePath(QFileInfo(home.dataDirectory()).fileName());
        const QDir folder(QDir(backingData).filePath(QStringLiteral("kept-dictations")));

        AppProcess app(home);
        QVERIFY2(app.waitForLog(QStringLiteral("Model loaded successfully"), 60000), qPrintable(app.log()));
        QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));
        QString socket;
        QTRY_VERIFY_WITH_TIMEOUT(!(socket = instanceSocket(home)).isEmpty(), 10000);
        MicFeeder mic(TestAudio::tone(600.0), 16.0);
        QVERIFY(mic.isOpen());
        QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
        QVERIFY2(app.waitForLog(QStringLiteral("Capturing from"), 60000), qPrintable(app.log()));
        QString recording;
        QTRY_VERIFY_WITH_TIMEOUT(!(recording = onlyFileIn(folder, QStringLiteral("recording-*.wav"))).isEmpty()
                                     && QFileInfo(recording).size() > 44 + 2 * 16000 * 10,
                                 60000);

        QVERIFY(share.stall());
        GuiPinger pinger(socket, app.pid());
        QVERIFY2(app.waitForLog(QStringLiteral("its file takes no more"), 120000), qPrintable(app.log().right(3000)));
        QVERIFY2(!mic.finished(), "the microphone's sound ran out");
        if (answersBeforeTheQuit) QVERIFY(share.answer());
        QTest::qWait(1000);  // recording on
        const QStringList waits = pinger.longWaits(GuiPinger::Clock::now());
        QVERIFY2(waits.isEmpty(), qPrintable(waits.join(u'\n')));
        pinger.stop();
        QElapsedTimer quitting;
        quitting.start();
        app.askToTerminate();
        const qint64 pid = app.pid();
        QTRY_VERIFY2_WITH_TIMEOUT(!isRunning(int(pid)), qPrintable(app.log().right(3000)), 60000);
        qInfo("%s: ended %lld ms after SIGTERM", QTest::currentDataTag(), static_cast<long long>(quitting.elapsed()));
        QVERIFY2(quitting.elapsed() < 10000, qPrintable(app.log().right(3000)));
        if (answersBeforeTheQuit) {
            QCOMPARE(app.exitCode(30000), std::optional<int>(0));
            QVERIFY2(app.log().contains(QStringLiteral("A dictation's recording was kept for the next start")), qPrintable(app.log().right(3000)));
            // The whole recording, as long as the quit said it was.
            const QRegularExpressionMatch said =
                QRegularExpression(QStringLiteral("keeping its recording \\((\\d+\\.\\d) s\\)")).match(app.log());
            QVERIFY2(said.hasMatch(), qPrintable(app.log().right(3000)));
            const QString kept = onlyFileIn(folder, QStringLiteral("dictation-*-en.wav"));
            QVERIFY2(!kept.isEmpty(), qPrintable(folder.entryList().join(u' ')));
            const double seconds = double(QFileInfo(kept).size() - 44) / 2 / 16000;
            QVERIFY2(std::abs(seconds - said.captured(1).toDouble()) < 0.1, qPrintable(QString::number(seconds)));
        } else {
            QVERIFY2(app.log().contains(QStringLiteral("A dictation's recording was not kept: its writing did not end in time")),
                     qPrintable(app.log().right(3000)));
            // Reaped once the share answers what its stuck threads wait for.
            QVERIFY(share.answer());
            QCOMPARE(app.exitCode(30000), std::optional<int>(0));
            QVERIFY(QFileInfo(onlyFileIn(folder, QStringLiteral("recording-*.wav"))).size() > 44 + 2 * 16000 * 10);
        }

        // The next start recognises what was kept.
        QVERIFY(writeScriptedModel(backingData, WhisperModelSpec::tinyTest(), {" hello", " world"}));
        AppProcess again(home);
        QVERIFY2(again.waitForLog(QStringLiteral("A kept recording was recognised, and removed."), 300000), qPrintable(again.log().right(3000)));
        QVERIFY2(folder.entryList(QDir::Files).isEmpty(), qPrintable(folder.entryList().join(u' ')));
        QCOMPARE(historyRecords(backingData).size(), 1);
        QVERIFY2(again.terminate(), qPrintable(again.log().right(2000)));
    }

    // The data folder on a share that stops answering just before a termination: the quit ends
    // all the same, within its bound, and names what it could not write. A thread of ours stuck
    // in a request to the share cannot die until it is answered: the process counts as ended
    // once no thread of it runs on (its main thread gone, a zombie at most), and is reaped once
    // the share answers again.
    void quitEndsWhenTheDataFolderStopsAnswering_data()
    {
        QTest::addColumn<bool>("recording");  // a dictation to keep, whose record cannot be written
        QTest::newRow("recording under way") << true;
        QTest::newRow("nothing to keep") << false;
    }
    void quitEndsWhenTheDataFolderStopsAnswering()
    {
        QFETCH(bool, recording);
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        // What the application takes for its data home is the share, passing through to a folder.
        const QString data = home.filePath(QStringLiteral("data"));
        const QString backing = home.filePath(QStringLiteral("backing"));
        QVERIFY(QDir().rename(data, backing) && QDir().mkpath(data));
        StallingShare share(data, backing);
        QVERIFY(share.mounted());

        AppProcess app(home);
        QVERIFY2(app.waitForLog(QStringLiteral("Model loaded successfully"), 60000), qPrintable(app.log()));
        QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));
        std::optional<MicFeeder> mic;  // fed until the end: a FIFO with no writer ends the recording
        if (recording) {
            QVERIFY(mic.emplace(TestAudio::tone(8.0)).isOpen());
            QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
            const QRegularExpression liveText(QStringLiteral("Transcription: confirmed=<[1-9]\\d* characters>|pending=<[1-9]"));
            QTRY_VERIFY2_WITH_TIMEOUT(liveText.match(app.log()).hasMatch() || !app.running(), qPrintable(app.log().right(3000)), 60000);
        }

        QVERIFY(share.stall());
        terminateAndWaitForTheEnd(app);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(app.log().contains(QStringLiteral("not written: history.json"), Qt::CaseInsensitive) == recording,
                 qPrintable(app.log().right(3000)));

        // Reaped as soon as the share answers what the stuck thread waits for.
        QVERIFY(share.answer());
        QCOMPARE(app.exitCode(30000), std::optional<int>(0));
    }

    // The data folder on a share that stops answering while the settings are saved (here the
    // record that the accessibility prompt was shown, which the set-up saves): a termination
    // still ends the process within the quit's bound and names the file it could not write. The
    // signal is taken on a thread of its own; the kernel would hand it to a thread stuck on the
    // share, whose handler never runs.
    void terminationEndsWhileASettingsSaveWaitsOnAStalledShare()
    {
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        QJsonObject settings = QJsonDocument::fromJson(settingsJson()).object();
        settings.insert("hasPromptedForAccessibility", false);
        QFile settingsFile(QDir(home.dataDirectory()).filePath("settings.json"));
        QVERIFY(settingsFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(settingsFile.write(QJsonDocument(settings).toJson(QJsonDocument::Compact)) > 0);
        settingsFile.close();
        const QString data = home.filePath(QStringLiteral("data"));
        const QString backing = home.filePath(QStringLiteral("backing"));
        QVERIFY(QDir().rename(data, backing) && QDir().mkpath(data));
        StallingShare share(data, backing);
        QVERIFY(share.mounted());
        // Slow, so that the save (a temporary, its record, the text, the flush, the rename) is
        // still under way when the share stops answering.
        QVERIFY(share.slow(std::chrono::milliseconds(1000)));

        AppProcess app(home);
        QVERIFY2(app.waitForLog(QStringLiteral("Accessibility enabled"), 120000), qPrintable(app.log()));
        QVERIFY(share.stall());
        QElapsedTimer quitting;
        quitting.start();
        app.askToTerminate();
        const qint64 pid = app.pid();
        QTRY_VERIFY2_WITH_TIMEOUT(!isRunning(int(pid)), qPrintable(app.log().right(3000)), 30000);
        qInfo("ended %lld ms after SIGTERM", static_cast<long long>(quitting.elapsed()));
        QVERIFY2(app.log().contains(QStringLiteral("Termination requested.")), qPrintable(app.log().right(3000)));
        // The settings' end names the save it left to its thread; where another wait of the
        // teardown meets the share first, the watchdog ends the process at the bound instead.
        QTRY_VERIFY2_WITH_TIMEOUT(app.log().contains(QStringLiteral("not written: settings.json"))
                                      || app.log().contains(QStringLiteral("The quit did not end within")),
                                  qPrintable(app.log().right(3000)), 10000);

        // Reaped once the share answers what the writer waits for.
        QVERIFY(share.answer());
        QCOMPARE(app.exitCode(30000), std::optional<int>(0));
    }

    // A start whose data folder does not answer (the lock is its first file there) says so and
    // ends: by itself once the step's bound has passed, or at once on a termination. Its main
    // thread never waits on the share; the step's thread does, and keeps the process a zombie
    // until the share answers.
    void startOnADeadDataFolderEnds_data()
    {
        QTest::addColumn<bool>("terminate");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("code");
        QTest::newRow("by itself") << false << QStringLiteral("The data folder did not answer within 10 s (the instance lock); ending.") << 1;
        QTest::newRow("on SIGTERM") << true << QStringLiteral("Ended while the start waited for the data folder (the instance lock).") << 0;
    }
    void startOnADeadDataFolderEnds()
    {
        QFETCH(bool, terminate);
        QFETCH(QString, said);
        QFETCH(int, code);
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        TempHome home;
        QVERIFY(writeSettings(home));
        const QString data = home.filePath(QStringLiteral("data"));
        const QString backing = home.filePath(QStringLiteral("backing"));
        QVERIFY(QDir().rename(data, backing) && QDir().mkpath(data));
        StallingShare share(data, backing);
        QVERIFY(share.mounted());
        QVERIFY(share.stall());

        AppProcess app(home);
        QVERIFY2(app.waitForLog(QStringLiteral("starting."), 30000), qPrintable(app.log()));
        QElapsedTimer ending;
        ending.start();
        if (terminate) app.askToTerminate();
        const qint64 pid = app.pid();
        QTRY_VERIFY2_WITH_TIMEOUT(app.log().contains(said), qPrintable(app.log()), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(!isRunning(int(pid)), qPrintable(app.log()), 10000);
        qInfo("%s: said so and ended %lld ms after %s", QTest::currentDataTag(), static_cast<long long>(ending.elapsed()),
              terminate ? "SIGTERM" : "its first line");
        QVERIFY2(!app.log().contains(QStringLiteral("started.")), qPrintable(app.log()));

        QVERIFY(share.answer());
        QCOMPARE(app.exitCode(30000), std::optional<int>(code));
    }

    // The data folder on a share that dies (every call stalls, look-ups, stat, access and reads
    // included) right after the start's steps on it, or as the model's load opens its weights
    // there: the start goes on to its window (the launcher, on this desktop without a tray), and a
    // termination ends it in order, without waiting on whatever worker the share holds. Nothing has
    // to be ended by the quit's watchdog. The lock and the record of temporaries stay open on the
    // share, and a child closes what it inherited (each close a request the share never answers):
    // the session bus started on demand where there is none (its starter closes every descriptor),
    // and the check of an earlier run's leftovers. Once the model is loaded, the user goes on on a
    // dead share: Summarize, Translate and Speak are answered at once and end within their looks'
    // bound, naming the folder that does not answer; a video is transcribed through ffmpeg, which
    // inherits nothing on the share. The GUI thread answers throughout. A thread stuck on the share
    // keeps the ended process a zombie until the share answers.
    void dataFolderDyingAfterTheStartHoldsNeitherTheWindowNorTheEnd_data()
    {
        QTest::addColumn<int>("moment");  // StallingShare::Moment
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reached");  // logged once the program is past the moment
        QTest::addColumn<bool>("sessionBus");  // one to join; else D-Bus starts one on demand
        QTest::addColumn<bool>("leftover");    // a temporary of an earlier run to sweep
        QTest::addColumn<QString>("then");     // what the user does once the share has died
        const auto closed = int(StallingShare::Moment::Closed);
        QTest::newRow("after the start's steps") << closed << QStringLiteral("history.json") << QStringLiteral("started.") << true << false
                                                 << QString();
        QTest::newRow("after the start's steps, no session bus") << closed << QStringLiteral("history.json") << QStringLiteral("started.")
                                                                 << false << false << QString();
        QTest::newRow("after the start's steps, a leftover to sweep") << closed << QStringLiteral("history.json")
                                                                       << QStringLiteral("started.") << true << true << QString();
        QTest::newRow("as the model loads") << int(StallingShare::Moment::Opened) << QStringLiteral("ggml-large-v3-turbo.bin")
                                            << QStringLiteral("Loading whisper engine...") << true << false << QString();
        // No file named: the share dies once the model is loaded (and, for the clicks, a file's
        // result is in the window).
        QTest::newRow("after a file's result: Summarize, Translate and Speak clicked")
            << closed << QString() << QStringLiteral("Model loaded successfully") << true << false << QStringLiteral("clicks");
        // ffmpeg's road: a child that inherited a descriptor on the share would hang in its exec.
        QTest::newRow("after the model's load: a video transcribed") << closed << QString() << QStringLiteral("Model loaded successfully")
                                                                     << true << false << QStringLiteral("video");
    }
    void dataFolderDyingAfterTheStartHoldsNeitherTheWindowNorTheEnd()
    {
        QFETCH(int, moment);
        QFETCH(QString, file);
        QFETCH(QString, reached);
        QFETCH(bool, sessionBus);
        QFETCH(bool, leftover);
        QFETCH(QString, then);
        if (!StallingShare::available()) QSKIP("needs root and /dev/fuse to mount a test file system");
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        if (then == QLatin1String("clicks")) {
            // The result is English: it is translated into German. The neural voice is chosen (its
            // model is not there): the speech model's cache is looked at too.
            QByteArray settings = settingsJson();
            settings.replace("\"translationTargetLanguage\":\"en\"", "\"translationTargetLanguage\":\"de\"");
            settings.replace("\"ttsEngine\":\"system\"", "\"ttsEngine\":\"qwen3\"");
            QVERIFY(TestFiles::write(QDir(home.dataDirectory()).filePath(QStringLiteral("settings.json")), settings));
        }
        // The start's last step on the share reads it.
        QVERIFY(TestFiles::write(QDir(home.dataDirectory()).filePath(QStringLiteral("history.json")), "[]"));
        if (leftover) {
            // What a killed save of an earlier run left in a folder of the user's, written down.
            const QByteArray path = QFile::encodeName(home.filePath(QStringLiteral("out.m4a.tmp-0123456789abcdef")));
            QVERIFY(TestFiles::write(QString::fromLocal8Bit(path), "unfinished"));
            const QByteArray entry = path + '\0' + "1 1 2 -1 0 " + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + " 0 0 " + path + '\0';
            QVERIFY(TestFiles::write(QDir(home.dataDirectory()).filePath(QStringLiteral("pending-temporaries")), entry));
        }
        // The data folder alone is the share: the rest of the data home (where the desktop's fonts
        // are looked for) answers.
        const QString backing = home.filePath(QStringLiteral("backing"));
        QVERIFY(QDir().rename(home.dataDirectory(), backing) && QDir().mkpath(home.dataDirectory()));
        StallingShare share(home.dataDirectory(), backing);
        QVERIFY(share.mounted());
        if (!file.isEmpty()) QVERIFY(share.stallAllOnce(StallingShare::Moment(moment), file));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!sessionBus) env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

        AppProcess app(home, {}, env);
        QVERIFY2(app.waitForLog(reached, 60000), qPrintable(app.log()));
        QTRY_VERIFY2_WITH_TIMEOUT(!visibleWindowsOf(app).isEmpty(), qPrintable(app.log()), 30000);
        if (leftover || !then.isEmpty()) QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 30000), qPrintable(app.log()));
        if (!then.isEmpty()) {
            useWithTheDataFolderDead(app, home, share, then);
            if (QTest::currentTestFailed()) return;
        }
        terminateAndWaitForTheEnd(app);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(!app.log().contains(QStringLiteral("The quit did not end within")), qPrintable(app.log().right(3000)));

        QVERIFY(share.answer());
        QCOMPARE(app.exitCode(30000), std::optional<int>(0));
    }

    // What a kill left of a save in the data folder (a temporary made, and not yet written down in
    // the record of temporaries, when a share stalled) goes at the next start, whichever of the
    // program's files it was a copy of; a name that only looks like one stays.
    void killedSavesLeaveNothingForTheNextStart()
    {
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        const QDir folder(home.dataDirectory());
        const QStringList leftovers{QStringLiteral("settings.json.tmp-0123456789abcdef"), QStringLiteral("history.json.tmp-00000000000000ff"),
                                    QStringLiteral("recognition-cost.json.tmp-fedcba9876543210")};
        for (const QString& name : leftovers) QVERIFY(TestFiles::write(folder.filePath(name), "unfinished"));
        const QString notOurs = QStringLiteral("notes.json.tmp-0123456789abcdef");
        QVERIFY(TestFiles::write(folder.filePath(notOurs), "the user's"));

        AppProcess app(home);
        QVERIFY2(app.waitForLog(QStringLiteral("started."), 30000), qPrintable(app.log()));
        for (const QString& name : leftovers) QVERIFY2(!folder.exists(name), qPrintable(name));
        QVERIFY(folder.exists(notOurs));
        QVERIFY2(app.log().contains(QStringLiteral("Removed 1 unfinished copies of recognition-cost.json")), qPrintable(app.log()));
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // A data folder that cannot be made or written, that is another user's (who could read and
    // replace what is kept there), or that lies in a folder another user can change, is named
    // once, with what it means, in the user's language, on standard error, in the log and on
    // screen; the start ends once the message is closed, before it tries the lock, the settings or
    // a model, each of which would fail on its own. The program runs with an ordinary user's
    // rights (root writes anywhere); a link to a folder of one's own, and a folder in a sticky one
    // such as /tmp, are no refusal. One made by the start, with the folder above it, is the user's
    // alone whatever the umask.
    void unusableDataFolderIsNamedAndTheStartEnds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("locale");  // empty: English
        QTest::addColumn<QString>("title");   // empty: the start goes on
        QTest::addColumn<QString>("said");    // on standard error, before the folder's path
        QTest::addColumn<QString>("logged");
        const QString cannot = QStringLiteral("The data folder cannot be made or written (");
        const QString others = QStringLiteral("The data folder belongs to another user");
        QTest::newRow("missing, its parent not writable") << "parent" << QString() << QStringLiteral("Parlanscribe cannot keep its data")
                                                          << QStringLiteral("Parlanscribe cannot make or write its data folder, ") << cannot;
        QTest::newRow("there, not writable") << "folder" << QStringLiteral("ru_RU") << QStringLiteral("Parlanscribe не может сохранять данные")
                                             << QStringLiteral("Parlanscribe не может создать свою папку данных ") << cannot;
        QTest::newRow("a file in its place") << "file" << QStringLiteral("es_ES") << QStringLiteral("Parlanscribe no puede guardar sus datos")
                                             << QStringLiteral("Parlanscribe no puede crear su carpeta de datos, ") << cannot;
        QTest::newRow("another user's, open to all") << "others" << QString() << QStringLiteral("Parlanscribe cannot keep its data")
                                                     << QStringLiteral("Parlanscribe's data folder, ") << others;
        QTest::newRow("a link to another user's, open to all") << "link to others" << QStringLiteral("ru_RU")
                                                               << QStringLiteral("Parlanscribe не может сохранять данные")
                                                               << QStringLiteral("Папка данных Parlanscribe ") << others;
        QTest::newRow("a link to one's own: no refusal") << "link to own" << QString() << QString() << QString() << QString();
        // In a folder another user can change, who could swap the data folder for one of theirs
        // between any two of the program's writes there.
        QTest::newRow("in another user's folder, open to all") << "above others" << QString() << QStringLiteral("Parlanscribe cannot keep its data")
                                                               << QStringLiteral("Parlanscribe's data folder, ")
                                                               << QStringLiteral("A folder above the data folder belongs to another user");
        QTest::newRow("in one's own folder, open to all") << "above open" << QStringLiteral("es_ES")
                                                          << QStringLiteral("Parlanscribe no puede guardar sus datos")
                                                          << QStringLiteral("La carpeta de datos de Parlanscribe, ")
                                                          << QStringLiteral("Other users may change a folder above the data folder");
        // Each entry of a sticky folder is its owner's alone, as in /tmp.
        QTest::newRow("in a sticky folder open to all: no refusal") << "above sticky" << QString() << QString() << QString() << QString();
        // Made with the folder above it, the user's alone whatever the umask.
        QTest::newRow("missing with its parent, under umask 000: no refusal") << "umask 000" << QString() << QString() << QString()
                                                                              << QString();
    }
    void unusableDataFolderIsNamedAndTheStartEnds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, locale);
        QFETCH(QString, title);
        QFETCH(QString, said);
        QFETCH(QString, logged);
        TempHome home;
        const QString folder = home.dataDirectory();
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        if (kind == QLatin1String("parent")) QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("data")), readOnly));
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkpath(folder) && QFile::setPermissions(folder, readOnly));
        if (kind == QLatin1String("file")) QVERIFY(TestFiles::write(folder, "not a folder"));
        // Where the folder's content goes: the folder itself, or the one its link leads to.
        const QString target = kind.startsWith(QLatin1String("link")) ? home.filePath(QStringLiteral("elsewhere")) : folder;
        if (kind == QLatin1String("others") || kind.startsWith(QLatin1String("link"))) {
            QVERIFY(QDir().mkpath(target) && QDir().mkpath(home.filePath(QStringLiteral("data"))));
            if (target != folder) QVERIFY(QFile::link(target, folder));
        }
        // The folder that holds the data folder, for the rows about it.
        const QString above = home.filePath(QStringLiteral("data"));
        if (kind == QLatin1String("umask 000")) QVERIFY(QDir().rmdir(above));
        if (kind.startsWith(QLatin1String("above"))) {
            QVERIFY(QDir().mkpath(above));
            QVERIFY(::chmod(QFile::encodeName(above).constData(), kind == QLatin1String("above sticky") ? 01777 : 0777) == 0);
        }
        if (kind == QLatin1String("others") || kind == QLatin1String("link to others") || kind == QLatin1String("above others")) {
            // Another user's (root's rights are dropped below, its uid stays), open to every user.
            const QByteArray owned = QFile::encodeName(kind == QLatin1String("above others") ? above : target);
            const passwd* nobody = ::getpwnam("nobody");
            QVERIFY(::chown(owned.constData(), nobody ? nobody->pw_uid : 65534, nobody ? nobody->pw_gid : 65534) == 0);
            QVERIFY(::chmod(owned.constData(), 0777) == 0);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!locale.isEmpty()) {
            env.insert(QStringLiteral("LC_ALL"), locale + QStringLiteral(".UTF-8"));
            env.insert(QStringLiteral("LANGUAGE"), locale.left(2));
        }
        const auto isEmpty = [](const QString& path) {
            return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        };

        const bool openUmask = kind == QLatin1String("umask 000");
        AppProcess app(home, {}, env, [openUmask] {
            withoutRootsFileRights();
            if (openUmask) ::umask(0);
        });
        if (title.isEmpty()) {
            QVERIFY2(app.waitForLog(QStringLiteral("started."), 60000), qPrintable(app.log()));
            QVERIFY(QFileInfo(folder).isSymLink() == kind.startsWith(QLatin1String("link")) && !isEmpty(target));
            for (const QString& made : openUmask ? QStringList{above, folder} : QStringList()) {
                struct stat info {};
                QVERIFY(::stat(QFile::encodeName(made).constData(), &info) == 0);
                QCOMPARE(info.st_mode & 07777, mode_t(0700));
            }
            QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
            return;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!visibleWindowsOf(app).isEmpty(), qPrintable(app.log()), 30000);
        const QString box = visibleWindowsOf(app).value(0);
        QCOMPARE(QString::fromUtf8(runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), box}).output).trimmed(), title);
        QVERIFY2(app.log().contains(said + QDir::toNativeSeparators(folder)), qPrintable(app.log()));
        QVERIFY2(app.log().contains(logged), qPrintable(app.log()));
        for (const QString& guess : {QStringLiteral("instance lock"), QStringLiteral("settings.json"), QStringLiteral("started.")})
            QVERIFY2(!app.log().contains(guess), qPrintable(app.log()));
        if (kind != QLatin1String("parent") && kind != QLatin1String("file")) QVERIFY(isEmpty(target));
        // Refused before anything was made there.
        if (kind.startsWith(QLatin1String("above"))) QVERIFY(isEmpty(above));

        // Closed as a user would: the start ends there.
        const QStringList close{QStringLiteral("windowfocus"), QStringLiteral("--sync"), box, QStringLiteral("key"), QStringLiteral("Return")};
        QCOMPARE(runTool(QStringLiteral("xdotool"), close).exitCode, 0);
        QCOMPARE(app.exitCode(30000), std::optional<int>(1));
        QFile::setPermissions(home.filePath(QStringLiteral("data")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A later start that cannot hand over to the copy holding the lock (one run as another user,
    // root say, or one that does not answer) says why on screen, in the user's language, as well
    // as on standard error, and ends once that is closed; the lock stays as it is.
    void startThatCannotHandOverSaysSo_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("locale");  // empty: English
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a copy run as another user") << "another user" << QString() << QStringLiteral("Parlanscribe did not start")
                                                    << QStringLiteral("Parlanscribe is already running on this data folder as another user")
                                                    << QStringLiteral("Another instance runs as another user");
        QTest::newRow("a copy run as another user, Russian") << "another user" << QStringLiteral("ru_RU")
                                                             << QStringLiteral("Parlanscribe не запущен")
                                                             << QStringLiteral("Parlanscribe уже запущен с этой папкой данных от имени другого пользователя")
                                                             << QStringLiteral("Another instance runs as another user");
        QTest::newRow("a copy that does not answer") << "silent" << QStringLiteral("es_ES") << QStringLiteral("Parlanscribe no se ha iniciado")
                                                     << QStringLiteral("Parlanscribe ya se está ejecutando, pero no responde")
                                                     << QStringLiteral("Another instance holds the lock but does not answer");
    }
    void startThatCannotHandOverSaysSo()
    {
        QFETCH(QString, holder);
        QFETCH(QString, locale);
        QFETCH(QString, title);
        QFETCH(QString, said);
        QFETCH(QString, logged);
        TempHome home;
        QVERIFY(writeSettings(home));
        const QString lock = QDir(home.dataDirectory()).filePath(QStringLiteral("parlanscribe.lock"));
        QVERIFY(TestFiles::write(lock, "4321\n"));
        QVERIFY(::chmod(QFile::encodeName(lock).constData(), 0600) == 0);
        // A user id nobody on the test machine has; root's file rights are dropped in the start.
        if (holder == QLatin1String("another user")) QVERIFY(::chown(QFile::encodeName(lock).constData(), 4242, 4242) == 0);
        struct stat before {};
        QVERIFY(::lstat(QFile::encodeName(lock).constData(), &before) == 0);
        // Held here for the copy that runs: its lock is in the kernel's list whoever holds it.
        const int held = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        const auto release = qScopeGuard([held] { ::close(held); });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!locale.isEmpty()) {
            env.insert(QStringLiteral("LC_ALL"), locale + QStringLiteral(".UTF-8"));
            env.insert(QStringLiteral("LANGUAGE"), locale.left(2));
        }

        AppProcess later(home, {}, env, [] { withoutRootsFileRights(); });
        QTRY_VERIFY2_WITH_TIMEOUT(!visibleWindowsOf(later).isEmpty(), qPrintable(later.log()), 60000);
        const QString box = visibleWindowsOf(later).value(0);
        QCOMPARE(QString::fromUtf8(runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), box}).output).trimmed(), title);
        QVERIFY2(later.log().contains(said), qPrintable(later.log()));
        QVERIFY2(later.log().contains(logged), qPrintable(later.log()));
        QVERIFY2(!later.log().contains(QStringLiteral("started.")), qPrintable(later.log()));
        const QStringList close{QStringLiteral("windowfocus"), QStringLiteral("--sync"), box, QStringLiteral("key"), QStringLiteral("Return")};
        QCOMPARE(runTool(QStringLiteral("xdotool"), close).exitCode, 0);
        QCOMPARE(later.exitCode(30000), std::optional<int>(1));
        struct stat after {};
        QVERIFY(::lstat(QFile::encodeName(lock).constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(QDir(home.dataDirectory()).entryList({QStringLiteral("parlanscribe.lock.invalid-*")}, QDir::AllEntries | QDir::System),
                 QStringList());
    }

    // --help and --version answer without a display and without starting anything.
    void helpAndVersionAnswerAndExit()
    {
        TempHome home;
        QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
        noDisplay.remove(QStringLiteral("DISPLAY"));
        noDisplay.remove(QStringLiteral("WAYLAND_DISPLAY"));
        AppProcess version(home, {QStringLiteral("--version")}, noDisplay);
        QCOMPARE(version.exitCode(10000), std::optional<int>(0));
        QVERIFY2(version.output().startsWith(QStringLiteral("Parlanscribe ")), qPrintable(version.output()));
        for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--help-all")}) {
            AppProcess help(home, {option}, noDisplay);
            QCOMPARE(help.exitCode(10000), std::optional<int>(0));
            QVERIFY2(help.output().startsWith(QStringLiteral("Usage: parlanscribe [options]")), qPrintable(help.output()));
            QVERIFY2(help.output().contains(QStringLiteral("--version")), qPrintable(help.output()));
            // Qt's options only where the usage says it adds them.
            const bool all = option == QStringLiteral("--help-all");
            QCOMPARE(help.output().contains(QStringLiteral("-platformtheme <name>")), all);
            QCOMPARE(help.output().contains(QStringLiteral("-reverse")), all);
            QVERIFY(!help.log().contains(QStringLiteral("started.")));
        }
        // An unknown option or argument is refused with the usage, as command-line programs do.
        for (const QStringList& wrong : {QStringList{QStringLiteral("--frobnicate")}, QStringList{QStringLiteral("stray")}}) {
            AppProcess refused(home, wrong, noDisplay);
            QCOMPARE(refused.exitCode(10000), std::optional<int>(2));
            QVERIFY2(refused.log().contains(QStringLiteral("Usage: parlanscribe")), qPrintable(refused.log()));
            QVERIFY(refused.output().isEmpty());
            QVERIFY(!refused.log().contains(QStringLiteral("started.")));
        }
        QVERIFY(!QFile::exists(QDir(home.dataDirectory()).filePath(QStringLiteral("parlanscribe.lock"))));
    }

    // The GUI thread never waits on anything at any moment of a life: the start, the first load
    // of a model of the published one's shape, a dictation pasted into a window, a file's
    // transcription and the quit. It is asked every 50 ms on the single-instance socket, which it
    // serves; an ask it leaves unanswered while asleep for a second or more fails (a new blocking
    // call anywhere shows here), as does any wait of ten seconds. A thread slow to get a CPU on a
    // busy machine is not asleep: its waits pass.
    void guiThreadAnswersThroughoutItsLife()
    {
        using Clock = GuiPinger::Clock;
        TempHome home;
        QVERIFY(prepareDictationHome(home, WhisperModelSpec::largeV3Turbo()));
        const QString media = home.filePath(QStringLiteral("speech.wav"));
        QCOMPARE(runTool(QStringLiteral("sox"), {"-n", "-r", "16000", "-c", "1", media, "synth", "3", "sine", "440", "vol", "0.3"}).exitCode, 0);
        TargetWindowProcess target;  // the paste's destination, with the focus
        QVERIFY(target.start());

        AppProcess app(home);
        QVERIFY2(app.waitForLog(QStringLiteral("started."), 60000), qPrintable(app.log()));
        QString socket;
        QTRY_VERIFY_WITH_TIMEOUT(!(socket = instanceSocket(home)).isEmpty(), 10000);
        GuiPinger pinger(socket, app.pid());
        const Clock::time_point started = Clock::now();
        // 1.6 GB of weights: their load alone took over 52 s beside a build at load 50, and each of
        // the three steps took over 180 s beside 24 busy loops.
        QVERIFY2(app.waitForLog(QStringLiteral("Model loaded successfully"), 600000), qPrintable(app.log().right(3000)));
        const Clock::time_point loaded = Clock::now();
        dictate(app);
        if (QTest::currentTestFailed()) return;
        // The final pass runs the encoder's whole window before the paste.
        QTRY_VERIFY_WITH_TIMEOUT(target.text().contains(QStringLiteral("ello world"), Qt::CaseInsensitive), 600000);
        QVERIFY2(app.waitForLog(QStringLiteral("Previous clipboard contents restored"), 60000), qPrintable(app.log().right(3000)));
        const Clock::time_point dictated = Clock::now();
        transcribeFileThroughTheWindow(app, media);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(app.waitForLog(QStringLiteral("Completed: speech.wav"), 600000), qPrintable(app.log().right(3000)));
        const Clock::time_point transcribed = Clock::now();
        app.askToTerminate();
        // Past this line the event loop ends: the socket is served no more.
        QVERIFY2(app.waitForLog(QStringLiteral("The dictations were ended in"), 30000), qPrintable(app.log().right(3000)));
        const Clock::time_point quit = Clock::now();
        pinger.stop();
        terminateAndWaitForTheEnd(app);

        qInfo("longest waits: start and load %s, dictation %s, file %s, quit %s; %zu asks",
              qPrintable(pinger.longestBetween(started, loaded)), qPrintable(pinger.longestBetween(loaded, dictated)),
              qPrintable(pinger.longestBetween(dictated, transcribed)), qPrintable(pinger.longestBetween(transcribed, quit)),
              pinger.asks().size());
        QVERIFY(pinger.asks().size() > 100);
        const QStringList waits = pinger.longWaits(quit);
        QVERIFY2(waits.isEmpty(), qPrintable(waits.join(u'\n')));
    }

    // The sound server does not answer when the application starts (a sound service stuck at
    // login): the menu shows and the hotkey is held all the same, a press is answered while the
    // server stays stopped and the GUI thread answers throughout; once the server answers again, a
    // press records.
    void startWithTheSoundServerStoppedAnswersAndRecordsOnceItResumes()
    {
        PrivateSoundServer sound;  // this test's alone, and the program's through the environment
        QVERIFY2(sound.isRunning(), qPrintable(sound.log()));
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        QVERIFY(sound.stall());
        auto resume = qScopeGuard([&sound] { sound.resume(); });

        QElapsedTimer starting;
        starting.start();
        AppProcess app(home);
        QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 30000), qPrintable(app.log()));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindowsOf(app).isEmpty(), 30000);
        qInfo("menu shown and hotkey held %lld ms after the launch", static_cast<long long>(starting.elapsed()));
        QString socket;
        QTRY_VERIFY_WITH_TIMEOUT(!(socket = instanceSocket(home)).isEmpty(), 10000);
        GuiPinger pinger(socket, app.pid());
        QVERIFY2(app.waitForLog(QStringLiteral("Model loaded successfully"), 60000), qPrintable(app.log()));
        QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
        QVERIFY2(app.waitForLog(QStringLiteral("shown in the menu's place: Dictation did not start"), 30000), qPrintable(app.log()));
        QVERIFY2(app.log().contains(QStringLiteral("Audio engine start failed: The microphone did not answer")), qPrintable(app.log()));
        // The hotkey did not wait for the microphone's check at the start, which the server left unanswered.
        QVERIFY2(app.log().indexOf(QStringLiteral("Hotkey manager started"))
                     < app.log().indexOf(QStringLiteral("Microphone: no usable input device: The sound server did not open the input")),
                 qPrintable(app.log()));
        QStringList waits = pinger.longWaits(GuiPinger::Clock::now());
        QVERIFY2(waits.isEmpty(), qPrintable(waits.join(u'\n')));

        resume.dismiss();
        QVERIFY(sound.resume());
        dictate(app);
        if (QTest::currentTestFailed()) return;
        const QString historyPath = QDir(home.dataDirectory()).filePath(QStringLiteral("history.json"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(historyPath), 60000);
        QFile history(historyPath);
        QVERIFY(history.open(QIODevice::ReadOnly));
        const QJsonArray records = QJsonDocument::fromJson(history.readAll()).array();
        QCOMPARE(records.size(), 1);
        QVERIFY(records.first().toObject().value("text").toString().contains(QStringLiteral("ello world"), Qt::CaseInsensitive));
        waits = pinger.longWaits(GuiPinger::Clock::now());
        QVERIFY2(waits.isEmpty(), qPrintable(waits.join(u'\n')));
        pinger.stop();
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // The sound server killed, started again without its microphone (as after a crash of a server
    // with a pipe source, whose FIFO is left behind), two presses, killed again, then the quit:
    // each press is told, the speaker's monitor (then the server's default input) is never
    // recorded, the application lives throughout, and the quit ends it cleanly.
    void soundServerLostAgainAndAgainLeavesTheApplicationWhole()
    {
        PrivateSoundServer sound;  // this test's alone, and the program's through the environment
        QVERIFY2(sound.isRunning(), qPrintable(sound.log()));
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        AppProcess app(home);
        dictate(app);  // the connection is made
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(home.dataDirectory()).filePath(QStringLiteral("history.json"))), 60000);

        QVERIFY(sound.kill());
        QVERIFY2(sound.startAgain(PrivateSoundServer::Microphone::Missing), qPrintable(sound.log()));
        QCOMPARE(sound.defaultSource(), QByteArray("test_speaker.monitor"));
        const QString refused = QStringLiteral("shown in the menu's place: Dictation did not start");
        const qsizetype capturing = app.log().count(QStringLiteral("Capturing from"));
        for (int press = 1; press <= 2; ++press) {
            QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
            QTRY_VERIFY2_WITH_TIMEOUT(app.log().count(refused) == press, qPrintable(app.log().right(3000)), 60000);
            QCOMPARE(app.log().count(QStringLiteral("is a speaker's monitor, not a microphone")), press);
        }
        QCOMPARE(app.log().count(QStringLiteral("Capturing from")), capturing);
        QVERIFY(sound.kill());
        QVERIFY2(app.waitForLog(QStringLiteral("The connection to the sound server ended"), 60000), qPrintable(app.log().right(3000)));
        QVERIFY(pressKey(QStringLiteral("ctrl+shift+space")));
        QTRY_VERIFY2_WITH_TIMEOUT(app.log().count(refused) == 3, qPrintable(app.log().right(3000)), 60000);
        QVERIFY(app.running());
        QVERIFY2(app.terminate(), qPrintable(app.log().right(3000)));
    }
};

PARLANSCRIBE_X11_TEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
