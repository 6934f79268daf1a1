#include "app/ParlanscribeApp.h"
#include "platform/l10n/L10n.h"
#include "platform/log/Log.h"
#include "speech/TextToSpeechView.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcApp, "com.parlanscribe.ParlanscribeApp")

namespace {

int g_signalFds[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalFds[0], &byte, 1);
}

// SIGTERM and SIGINT end the event loop normally, so everything is torn down in order.
void quitOnTerminationSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] auto got = ::read(g_signalFds[1], &byte, 1);
        qCInfo(lcApp) << "Termination requested.";
        // exit(), not quit(): quit() first asks every window to close, and the launcher window
        // declines (it only minimises), which would cancel the termination.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    Log::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parlanscribe"));
    QApplication::setApplicationVersion(QStringLiteral(PARLANSCRIBE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);  // a tray application outlives its windows
    L10n::install();
    quitOnTerminationSignals(app);

    qCInfo(lcApp) << "Parlanscribe" << PARLANSCRIBE_VERSION << "started.";
    ParlanscribeApp parlanscribe;
    parlanscribe.registerWindow(QStringLiteral("textToSpeech"), [&parlanscribe] {
        return new TextToSpeechView(parlanscribe.appState(), parlanscribe.speech());
    });
    QTimer::singleShot(0, &parlanscribe, &ParlanscribeApp::launch);
    const int code = app.exec();
    qCInfo(lcApp) << "Parlanscribe stopped.";
    return code;
}
