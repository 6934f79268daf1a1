#include "app/DataFolderSteps.h"
#include "app/ParlanscribeApp.h"
#include "base/AppPaths.h"
#include "base/LeftoverSweep.h"
#include "base/TemporaryRecord.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "base/ProcessSignals.h"
#include "base/QuitWatchdog.h"
#include "base/SerialExecutor.h"
#include "dictation/FullRunCostMemory.h"
#include "platform/instance/SingleInstance.h"
#include "platform/process/ChildSpawner.h"
#include "platform/process/ScratchFolder.h"
#include "windows/common/MessageBoxes.h"
#include "windows/common/SymbolTheme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcApp, "com.parlanscribe.ParlanscribeApp")

namespace {

// The termination signals' thread writes to [0]; the start's waits poll [1], the event loop reads it.
int g_signalFds[2] = {-1, -1};

constexpr const char* kLockName = "parlanscribe.lock";

// How long the start waits for each of its steps on the data folder.
constexpr std::chrono::seconds kDataFolderBound{10};

// On the termination signals' own thread (ProcessSignals), whatever the main thread waits for.
void onTerminationSignal(int signal)
{
    qCInfo(lcApp).noquote() << (signal == SIGHUP ? "Hang-up: termination requested." : "Termination requested.");
    // Bounded from here on, also while the GUI thread cannot take the quit up.
    QuitWatchdog::arm();
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalFds[0], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP quit as the menu's Quit does, so everything is torn down in order. A
// signal that came before the loop runs is taken up as soon as it does.
void quitOnTerminationSignals(QApplication& app)
{
    if (g_signalFds[1] < 0) return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] auto got = ::read(g_signalFds[1], &byte, 1);
        // The application's ordered quit: the dictation under way is kept first, within a bound.
        QCoreApplication::quit();
    });
}

// What the quit's watchdog names as not written, once the history store exists; read on the
// watchdog's thread.
std::mutex g_unwrittenMutex;
std::function<bool()> g_historyUnwritten;

// Ends the process at once, without a destructor: a step left waiting on the data folder still
// uses what it took by reference.
[[noreturn]] void endNow(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

// Qt's own command-line options, which QApplication takes: accepted and handed on, never named as
// unknown, and listed by --help-all. The value's name is null for an option that takes none.
struct QtOption {
    const char* name;
    const char* valueName;
    const char* description;
};
constexpr QtOption kQtOptions[] = {
    {"platform", "name", "Qt platform plugin to use (xcb, wayland, offscreen)."},
    {"platformpluginpath", "path", "Folder to look in for Qt platform plugins."},
    {"platformtheme", "name", "Qt platform theme to use (gtk3, xdgdesktopportal)."},
    {"plugin", "name", "Additional Qt plugin to load."},
    {"qwindowgeometry", "geometry", "Geometry of the first window shown."},
    {"geometry", "geometry", "The same as -qwindowgeometry."},
    {"qwindowtitle", "title", "Title of the first window shown."},
    {"title", "title", "The same as -qwindowtitle."},
    {"qwindowicon", "icon", "Default window icon."},
    {"session", "id", "Session to restore (passed by session managers)."},
    {"display", "name", "X display to use instead of $DISPLAY."},
    {"name", "name", "Application name for the X resource database."},
    {"visual", "visual", "X visual to use (TrueColor)."},
    {"style", "style", "Widget style (Fusion)."},
    {"stylesheet", "file", "Qt style sheet to apply to every window."},
    {"reverse", nullptr, "Lays the windows out right to left."},
    {"sync", nullptr, "Makes X calls synchronous, for debugging."},
    {"widgetcount", nullptr, "Prints how many widgets were left at exit, for debugging."},
    {"nograb", nullptr, "Never grabs the mouse or keyboard."},
    {"dograb", nullptr, "Grabs the mouse and keyboard even under a debugger."},
};

// `listQtOptions`: the parser of --help-all, whose usage names Qt's options too.
void setUpParser(QCommandLineParser& parser, bool listQtOptions)
{
    parser.setApplicationDescription(
        QStringLiteral("Local, offline dictation: press Ctrl+Shift+Space (or use the tray menu) to dictate into the "
                       "focused application. Settings, history and models live in $XDG_DATA_HOME/Parlanscribe "
                       "(~/.local/share/Parlanscribe)."));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const QtOption& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString::fromLatin1(qt.description));
        if (qt.valueName) option.setValueName(QString::fromLatin1(qt.valueName));
        if (!listQtOptions) option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Qt's options are written with one dash (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

// Without an application object Qt cannot know the program's name and writes a placeholder.
QString usageOf(const QCommandLineParser& parser)
{
    return parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("parlanscribe"));
}

// --help, --help-all and --version are answered before anything else starts, without a display;
// an unknown option is refused with the usage on standard error. Returns the exit code when the
// command line has been answered or refused.
std::optional<int> answerCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    setUpParser(parser, false);
    const bool parsed = parser.parse(arguments);
    const QString usage = usageOf(parser);
    if (parser.isSet(QStringLiteral("help-all"))) {
        QCommandLineParser all;
        setUpParser(all, true);
        std::fputs(qPrintable(usageOf(all)), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(usage), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("Parlanscribe %s\n", PARLANSCRIBE_VERSION);
        return 0;
    }
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString error = parsed ? QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().join(' '))
                                     : parser.errorText();
        std::fprintf(stderr, "parlanscribe: %s\n\n%s", qPrintable(error), qPrintable(usage));
        return 2;
    }
    return std::nullopt;
}

// What the sweep of earlier runs' temporaries did; it runs on the sweep's thread.
void logSweep(const AtomicFile::TemporaryRecord::Sweep& swept)
{
    if (swept.removed) qCInfo(lcApp) << "Removed" << swept.removed << "temporary files of an interrupted save or export.";
    for (const std::string& path : swept.stalled)
        qCWarning(lcApp) << "A recorded temporary file's folder does not answer; kept for a later start:" << path.c_str();
    if (swept.notOurs) qCInfo(lcApp) << "Left alone" << swept.notOurs << "recorded temporary names that no longer hold a file of ours.";
    if (swept.nameOnly)
        qCInfo(lcApp) << "Left alone" << swept.nameOnly << "temporary names recorded by an older version, which cannot prove the files ours.";
    if (swept.expired) qCInfo(lcApp) << "Forgot" << swept.expired << "recorded temporary files whose folders stayed out of reach.";
    qCInfo(lcApp).nospace() << "Swept the temporaries of earlier runs: " << swept.kept << " kept for a later start"
                             << (swept.stopped ? " (stopped by the quit)." : ".");
}

// The lock had something else in its place, or could not be had at all.
void notifyInstanceLock(const ParlanscribeApp& parlanscribe, const SingleInstance& instance, const QString& folder)
{
    const QString lock = QString::fromLatin1(kLockName);
    const char* keptAside = instance.keptAsideBecause() == InstanceLockFile::Aside::NotAFile ? "notify.instanceLock.keptAside"
                                                                                              : "notify.instanceLock.notYoursAlone";
    const QString body = instance.keptAsideAs() ? L10n::format(keptAside, lock, folder, *instance.keptAsideAs())
                                                : L10n::format("notify.instanceLock.unguarded", lock, folder,
                                                               L10n::localisedSystemTexts(instance.unguardedReason()));
    parlanscribe.notifier()->notify("notify.instanceLock.title", body, UserNotifier::Urgency::Critical);
}

// Runs one of the start's steps on the data folder under its bound; one that does not answer in
// time, or a termination meanwhile, ends the process here.
void runStep(const DataFolderSteps& steps, const char* what, std::function<void()> step)
{
    switch (steps.run(std::move(step))) {
    case DataFolderSteps::Outcome::Done: return;
    case DataFolderSteps::Outcome::NoAnswer:
        qCCritical(lcApp).nospace() << "The data folder did not answer within " << kDataFolderBound.count() << " s (" << what
                                    << "); ending.";
        std::fprintf(stderr, "%s\n", qPrintable(L10n::format("app.dataFolderNoAnswer", AppPaths::dataDirectoryPath())));
        endNow(1);
    case DataFolderSteps::Outcome::Terminated:
        qCInfo(lcApp).nospace() << "Ended while the start waited for the data folder (" << what << ").";
        endNow(0);
    }
}

// A start that cannot go on says why on standard error and on screen (a start from the desktop's
// menu has no terminal), where the message stays until it is closed or a termination comes.
// Returns the exit code.
int endWithMessage(const QString& title, const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    fitTitle(&box);
    QObject::connect(&box, &QMessageBox::finished, qApp, &QCoreApplication::quit);
    box.show();
    QApplication::exec();
    return 1;
}

// The data folder cannot be made or written, or is another user's or in a folder another user can
// change (`refusal`): no history, settings or model could be kept, or kept from that user, and the
// lock, each save and a model download would each fail in turn, every one guessing at the cause.
// So the start says what it is, once, in the log and through endWithMessage(), and ends.
int endForUnusableDataFolder(const QString& folder, const AppPaths::DataFolderRefusal& refusal)
{
    using Kind = AppPaths::DataFolderRefusal::Kind;
    const QString shown = QDir::toNativeSeparators(folder);
    const QString above = QDir::toNativeSeparators(refusal.above);
    QString text;
    switch (refusal.kind) {
    case Kind::OthersFolder:
        qCCritical(lcApp) << "The data folder belongs to another user, who could read and replace what is kept there; ending.";
        text = L10n::format("app.dataFolderNotOurs", shown);
        break;
    case Kind::OthersAbove:
        qCCritical(lcApp).noquote() << "A folder above the data folder belongs to another user, who could swap the data folder for one of"
                                    << "their own:" << above << "- ending.";
        text = L10n::format("app.dataFolderAboveOthers", shown, above);
        break;
    case Kind::OpenAbove:
        qCCritical(lcApp).noquote() << "Other users may change a folder above the data folder (writable by them, no sticky bit) and"
                                    << "swap the data folder for one of their own:" << above << "- ending.";
        text = L10n::format("app.dataFolderAboveOpen", shown, above);
        break;
    case Kind::CannotMakeOrWrite:
        qCCritical(lcApp).nospace() << "The data folder cannot be made or written (" << ::strerrordesc_np(refusal.error)
                                    << "): no history, settings or model can be kept; ending.";
        text = L10n::format("app.dataFolderUnusable", shown, QString::fromLocal8Bit(std::strerror(refusal.error)));
        break;
    }
    return endWithMessage(L10n::text("app.dataFolderUnusable.title"), text);
}

}  // namespace

namespace {

int runApplication(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Parlanscribe"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARLANSCRIBE_VERSION));
    if (const std::optional<int> answered = answerCommandLine(argc, argv)) return *answered;
    ProcessSignals::failWritesPastFileSizeLimit();

    Log::install();
    // Armed by a termination from here on, whatever the start waits for.
    QuitWatchdog::start(ParlanscribeApp::kExitBound, [] {
        const std::lock_guard lock(g_unwrittenMutex);
        qCWarning(lcApp).nospace() << "The quit did not end within " << ParlanscribeApp::kExitBound.count() << " ms; ending the process"
                                   << (g_historyUnwritten && g_historyUnwritten() ? ". Not written: history.json" : ".");
    });
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // a tray application outlives its windows
    L10n::install();
    useSymbolThemeFallback();
    quitOnTerminationSignals(app);

    qCInfo(lcApp) << "Parlanscribe" << PARLANSCRIBE_VERSION << "starting.";
    // Joined before anything of the data folder is open: where no session bus is named, D-Bus
    // starts one through a child that first closes every descriptor it inherited, and a close of
    // the lock or the record on a share that stopped answering never returns. Joined later (Qt's
    // accessibility does it on the GUI thread), that held the GUI thread for good.
    QDBusConnection::sessionBus();
    // Every step on the data folder runs off the main thread, under a bound: a folder on a share
    // that stopped answering ends the start with a word in the log instead of holding it for good.
    const DataFolderSteps steps(g_signalFds[1], kDataFolderBound);
    const QString folder = AppPaths::dataDirectoryPath();
    // One instance per user session: a second one would load the model again, fight over the
    // hotkey and overwrite the first one's history. It brings the first one forward instead.
    SingleInstance instance(QDir(folder).filePath(QString::fromLatin1(kLockName)));
    std::optional<AppPaths::DataFolderRefusal> refusal;
    runStep(steps, "the instance lock", [&instance, &refusal] {
        refusal = AppPaths::prepareDataDirectory();  // made when missing
        if (!refusal) instance.lockFile();
    });
    if (refusal) return endForUnusableDataFolder(folder, *refusal);
    if (instance.acquire() == SingleInstance::Role::Secondary) {
        // It reads the running instance's socket from the lock file.
        SingleInstance::Activation activation = SingleInstance::Activation::NoAnswer;
        runStep(steps, "the running instance", [&instance, &activation] { activation = instance.activateRunning(std::chrono::seconds(3)); });
        switch (activation) {
        case SingleInstance::Activation::Activated:
            std::fprintf(stderr, "%s\n", qPrintable(L10n::text("app.alreadyRunning")));
            return 0;
        case SingleInstance::Activation::OtherSession:
            qCCritical(lcApp) << "Another instance runs in another session.";
            return endWithMessage(L10n::text("app.notStarted.title"), L10n::text("app.runningInAnotherSession"));
        case SingleInstance::Activation::OtherUser:
            qCCritical(lcApp) << "Another instance runs as another user, holding that user's lock file.";
            return endWithMessage(L10n::text("app.notStarted.title"),
                                  L10n::format("app.runningAsAnotherUser", QDir(folder).filePath(QString::fromLatin1(kLockName))));
        case SingleInstance::Activation::NoAnswer: break;
        }
        qCCritical(lcApp) << "Another instance holds the lock but does not answer.";
        return endWithMessage(L10n::text("app.notStarted.title"), L10n::text("app.runningButNotAnswering"));
    }
    // What a killed run of ours left in its scratch folder (a conversion's WAV can be large).
    if (const std::size_t removed = ScratchFolder::removeStale()) qCInfo(lcApp) << "Removed" << removed << "stale temporary files.";
    // Saves and exports on file systems without unnamed files (FAT, network, FUSE) go through
    // named temporaries: this run's are written down until they are gone. Kept until every writer
    // has ended.
    std::shared_ptr<AtomicFile::TemporaryRecord> temporaries;
    runStep(steps, "the record of temporary files", [&temporaries, &folder] {
        temporaries = std::make_shared<AtomicFile::TemporaryRecord>(
            QFile::encodeName(QDir(folder).filePath(QStringLiteral("pending-temporaries"))).toStdString());
    });
    if (!temporaries->setAsideReason().empty())
        qCWarning(lcApp) << "The record of temporary files was set aside, its entries untouched:"
                         << temporaries->setAsideReason().c_str();
    // What a killed save of the costs left, before any recognition can remember its cost there.
    runStep(steps, "the recognition costs", [&folder] { FullRunCostMemory(FullRunCostMemory::fileIn(folder)).removeStaleTemporaries(); });
    AppServices::StoredData stored;
    runStep(steps, "the settings", [&stored] { stored.settings = UserSettings::load(&stored.settingsReport); });
    runStep(steps, "the history", [&stored] { stored.history = TranscriptionHistoryManager::read(); });

    qCInfo(lcApp) << "Parlanscribe" << PARLANSCRIBE_VERSION << "started.";
    int code = 0;
    {
        ParlanscribeApp parlanscribe(std::move(stored));
        {
            const std::lock_guard lock(g_unwrittenMutex);
            g_historyUnwritten = parlanscribe.services().historyManager().unwrittenProbe();
        }
        QObject::connect(&instance, &SingleInstance::activationRequested, &parlanscribe, &ParlanscribeApp::bringForward);
        QTimer::singleShot(0, &parlanscribe, &ParlanscribeApp::launch);
        // Those a killed run left, wherever they are, go once the menu is up, off the GUI thread: a
        // share that does not answer costs a deadline on a thread of the sweep's, never the start or
        // the quit.
        std::optional<LeftoverSweep> sweep;
        QTimer::singleShot(0, &parlanscribe, [&sweep, &temporaries] { sweep.emplace(temporaries, std::chrono::seconds(3), &logSweep); });
        // Told once launch() has made the notifier.
        if (instance.keptAsideAs() || !instance.unguardedReason().isEmpty())
            QTimer::singleShot(0, &parlanscribe, [&parlanscribe, &instance, &folder] { notifyInstanceLock(parlanscribe, instance, folder); });
        code = app.exec();
        // However the event loop ended, the teardown is bounded too.
        QuitWatchdog::arm();
        // The process ends without the libraries' teardown (below): the recognition model's
        // weights go with it, which is most of a quit's time saved.
        parlanscribe.services().recognitionModel().leaveWeightsToTheProcessEnd();
        sweep.reset();
    }
    // Every writer has ended or been left to its thread. The lock's and the record's descriptors
    // are on the data folder, where a close waits for the file system (a share's flush): they are
    // closed on a thread nobody waits for, so a share that stopped answering holds that thread,
    // never the quit.
    std::thread([lock = instance.takeLock(), record = std::move(temporaries)]() mutable {
        record.reset();
        lock.reset();
    }).detach();
    qCInfo(lcApp) << "Parlanscribe stopped.";
    // The application object's end would wait, unbounded, for the global pool's workers, one of
    // which may be stuck on the data folder's share (a model load reading its weights there).
    // Nothing is left to write: the process ends without waiting for them.
    if (!QThreadPool::globalInstance()->waitForDone(0)) endNow(code);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    // First, before any thread starts: each one inherits the blocked termination signals, which
    // their own thread takes, so a thread stuck on a file system never swallows one.
    // Without the pair (no descriptor left), a signal still arms the quit's watchdog.
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds);
    ProcessSignals::takeTerminationOnItsOwnThread(&onTerminationSignal);
    // Before any file of the data folder is open: the children (ffmpeg, espeak-ng) are forked from
    // the table of open files as it is now, and never get those files, whose closes in a child would
    // wait on the data folder's share.
    ChildSpawner::start();
    const int code = runApplication(argc, argv);
    // After a run, the process ends here without the libraries' static teardown: a recognition the
    // quit gave up on may still run on a worker, a save or a close on a folder that stopped
    // answering may still wait on another, and the watchdog's thread logs until the end. The
    // system frees what they hold.
    if (QuitWatchdog::isArmed() || SerialExecutor::runningJobs() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
