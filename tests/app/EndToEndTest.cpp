// The main road of the whole program, as a user meets it: the real parlanscribe binary with a
// generated scripted model in its data folder, a focused target window in another process (a Qt
// line edit, or a real terminal emulator), sound played into the test microphone and the hotkey
// pressed twice through XTest. The text must land in the window, in the history, and the
// clipboard and the PRIMARY selection must hold what they held before.
#include "dictation/ModelFileRecord.h"
#include "model/ModelInfo.h"
#include "support/MicFeeder.h"
#include "support/TempHome.h"
#include "HelperFocusWindow.h"
#include "TargetWindowFormats.h"
#include "TargetWindowProcess.h"
#include "TerminalProcess.h"
#include "X11TestMain.h"

#include "TestAudio.h"
#include "WhisperModelWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray selectionData(const QString& selection, const QString& format)
{
    const ToolResult read = runTool(QStringLiteral("xclip"), {"-selection", selection, "-t", format, "-o"});
    return read.exitCode == 0 ? read.output : QByteArrayLiteral("<not available>");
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

// A data folder with the scripted model saying "hello world" and the settings above.
bool prepareDictationHome(const TempHome& home)
{
    if (!QDir().mkpath(home.dataDirectory())) return false;
    WhisperModelSpec spec = WhisperModelSpec::tinyTest();
    spec.words = {" hello", " world"};
    std::string error;
    const QString model = QDir(home.dataDirectory()).filePath("ggml-large-v3-turbo.bin");
    if (!writeWhisperModel(model.toStdString(), spec, error)) {
        qWarning("model: %s", error.c_str());
        return false;
    }
    // The scripted model stands in for the published one: it counts as checked.
    ModelFileRecord::remember(model, ModelInfo::defaultModel().expectedSHA256);
    return writeSettings(home);
}

// Collects the application's log lines (stderr) as they come.
class AppProcess final {
public:
    explicit AppProcess(const TempHome& home, const QStringList& arguments = {},
                        const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment())
    {
        QProcessEnvironment env = base;
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("PARLANSCRIBE_LOG_STDERR"), QStringLiteral("1"));
        env.insert(QStringLiteral("PARLANSCRIBE_HUB_URL"), QStringLiteral("http://127.0.0.1:9"));  // never used
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        connect();
        m_process.start(QStringLiteral(PARLANSCRIBE_BINARY), arguments);
    }
    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) m_process.kill();
        }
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
    // The exit code once the process has ended by itself within the time; none otherwise.
    std::optional<int> exitCode(int timeoutMs)
    {
        if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit) return std::nullopt;
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_process.exitCode();
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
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
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            m_log += QString::fromUtf8(m_process.readAllStandardError());
        });
    }

    QProcess m_process;
    QString m_log;
    QString m_output;
};

// Waits until the application is ready, then dictates two seconds of sound between two presses
// of the hotkey; beforeStop runs just before the second press.
void dictate(AppProcess& app, const std::function<void()>& beforeStop = {})
{
    QVERIFY2(app.waitForLog(QStringLiteral("Model loaded successfully"), 60000), qPrintable(app.log()));
    QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));

    MicFeeder mic(TestAudio::tone(2.0));
    QVERIFY(mic.isOpen());
    QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")}).exitCode, 0);
    QVERIFY2(app.waitForLog(QStringLiteral("Capturing from"), 10000), qPrintable(app.log()));
    QTRY_VERIFY_WITH_TIMEOUT(mic.finished(), 10000);
    if (beforeStop) beforeStop();
    QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")}).exitCode, 0);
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

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void hotkeyDictationPastesIntoTheFocusedWindow_data()
    {
        QTest::addColumn<QString>("terminal");  // empty: the Qt line edit has the focus
        QTest::newRow("Qt line edit") << QString();
        QTest::newRow("xterm") << QStringLiteral("xterm");
        QTest::newRow("lxterminal (VTE)") << QStringLiteral("lxterminal");
    }
    void hotkeyDictationPastesIntoTheFocusedWindow()
    {
        QFETCH(QString, terminal);
        TempHome home;
        QVERIFY(prepareDictationHome(home));

        // The Qt window owns the clipboard with several formats; another client owns PRIMARY.
        TargetWindowProcess target({QStringLiteral("--own-clipboard")});
        QVERIFY(target.start());
        QCOMPARE(runTool(QStringLiteral("xclip"), {"-selection", "primary", "-i"}, "selected before").exitCode, 0);
        std::unique_ptr<TerminalProcess> terminalWindow;
        if (!terminal.isEmpty()) {
            terminalWindow = std::make_unique<TerminalProcess>(terminal);
            QVERIFY(terminalWindow->start());  // and takes the focus from the Qt window
        }

        AppProcess app(home);
        dictate(app);
        if (QTest::currentTestFailed()) return;

        // One history record, and it is exactly what was pasted.
        const QString historyPath = QDir(home.dataDirectory()).filePath("history.json");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(historyPath), 60000);
        QFile historyFile(historyPath);
        QVERIFY(historyFile.open(QIODevice::ReadOnly));
        const QJsonArray history = QJsonDocument::fromJson(historyFile.readAll()).array();
        QCOMPARE(history.size(), 1);
        const QString recorded = history.first().toObject().value("text").toString();
        QVERIFY2(recorded.contains(QStringLiteral("ello world"), Qt::CaseInsensitive), qPrintable(recorded));
        QCOMPARE(history.first().toObject().value("source").toString(), QStringLiteral("microphone"));

        if (terminalWindow) {
            // Byte for byte: no ^V or other control character came with the text. The Qt window
            // that lost the focus got nothing.
            QVERIFY2(terminalWindow->waitForReceived(recorded.toUtf8().size(), 10000),
                     qPrintable(QString::fromLatin1(terminalWindow->received().toPercentEncoding()) + '\n' + app.log()));
            QCOMPARE(terminalWindow->received(), recorded.toUtf8());
            QCOMPARE(target.text(), QString());
        } else {
            // The text arrives in the target window; the hotkey itself never did.
            QTRY_COMPARE_WITH_TIMEOUT(target.text(), recorded, 10000);
            QVERIFY(!target.keys().contains(QStringLiteral("Ctrl+Shift+Space")));
        }

        // Once the paste has been read, the clipboard holds the window's formats again and
        // PRIMARY what the other client had selected.
        QTRY_VERIFY_WITH_TIMEOUT(app.log().contains(QStringLiteral("Previous clipboard contents restored")), 5000);
        for (const auto& [format, data] : TargetWindowFormats::sample())
            QCOMPARE(selectionData(QStringLiteral("clipboard"), format), data);
        QCOMPARE(selectionData(QStringLiteral("primary"), QStringLiteral("UTF8_STRING")), QByteArray("selected before"));

        // The log never carries the dictated words.
        QVERIFY(!app.log().contains(QStringLiteral("ello world"), Qt::CaseInsensitive));
        QVERIFY2(app.terminate(), qPrintable(app.log().right(2000)));
    }

    // No application's window has the keyboard focus when the paste is due: a keystroke would
    // reach nobody. The user is told, and the text waits on the clipboard.
    void pasteWithNoFocusedWindowIsToldToTheUser_data()
    {
        QTest::addColumn<bool>("helperWindow");
        QTest::newRow("pointer over the empty desktop") << false;
        // Where a window manager puts the focus while every window is minimised.
        QTest::newRow("window manager's helper window") << true;
    }
    void pasteWithNoFocusedWindowIsToldToTheUser()
    {
        QFETCH(bool, helperWindow);
        TempHome home;
        QVERIFY(prepareDictationHome(home));
        AppProcess app(home);
        std::optional<HelperFocusWindow> helper;
        dictate(app, [&] {
            focusTheEmptyDesktop();  // the launcher window may have had the focus
            if (helperWindow) QVERIFY(helper.emplace().hasFocus());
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
        first.kill();
        AppProcess third(home);
        QVERIFY2(third.waitForLog(QStringLiteral("started."), 20000), qPrintable(third.log()));
        QTRY_VERIFY_WITH_TIMEOUT(lockedElsewhere(lock), 10000);
        QVERIFY2(third.terminate(), qPrintable(third.log().right(2000)));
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
    // fetched and no hotkey is taken until the guide has been gone through.
    void firstStartOpensTheGuide()
    {
        TempHome home;
        AppProcess app(home);
        QVERIFY2(app.waitForLog(QStringLiteral("started."), 20000), qPrintable(app.log()));
        const QStringList search{QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Welcome to Parlanscribe$")};
        QTRY_VERIFY_WITH_TIMEOUT(runTool(QStringLiteral("xdotool"), search).exitCode == 0, 20000);
        QTest::qWait(1000);
        QVERIFY2(!app.log().contains(QStringLiteral("Model loading failed")), qPrintable(app.log()));
        QVERIFY2(!app.log().contains(QStringLiteral("Hotkey manager started")), qPrintable(app.log()));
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

    // A model that can't be had is told once, and each press of the hotkey without one says why
    // nothing records. Under a Russian desktop the log still names both in English.
    void missingModelIsToldAndEachStartSaysWhy()
    {
        TempHome home;
        QVERIFY(writeSettings(home));  // the model download fails at once
        QProcessEnvironment russian = QProcessEnvironment::systemEnvironment();
        russian.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
        russian.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
        AppProcess app(home, {}, russian);
        const QString modelTold = QStringLiteral("shown in the menu's place: Speech model unavailable");
        QVERIFY2(app.waitForLog(modelTold, 30000), qPrintable(app.log()));
        QVERIFY2(app.waitForLog(QStringLiteral("Hotkey manager started"), 10000), qPrintable(app.log()));

        const QString startTold = QStringLiteral("shown in the menu's place: Dictation did not start");
        for (int press = 1; press <= 2; ++press) {
            QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+space")}).exitCode, 0);
            QTRY_COMPARE_WITH_TIMEOUT(app.log().count(startTold), press, 10000);
        }
        QCOMPARE(app.log().count(modelTold), 1);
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
};

PARLANSCRIBE_X11_TEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
