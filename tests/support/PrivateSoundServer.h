#pragma once

#include "ScopedEnv.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A PulseAudio server of this test process's own, set up as scripts/test-services sets up the
// shared one (the pipe source test_mic reading a FIFO, a null speaker), which this process's
// environment points at from construction on (PULSE_SERVER, PARLANSCRIBE_TEST_MIC_FIFO; restored
// at the end). The application's connection goes to the server the environment names when it is
// made: make this before the first capture or playback. A test may stop the server (a sound
// server that does not answer) without touching the server other tests share. The server dies
// with the test process. It reaches no session bus and no X display, so any number of them run
// at once, on any desktop.
class PrivateSoundServer final {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Whether it started and answers (why not is in its log, shown on failure by log()).
    bool isRunning() const { return m_running; }
    QString log() const;

    // The server stops answering (SIGSTOP), or answers again.
    bool stall();
    bool resume();
    // The server goes away (SIGKILL, as a user restarting the sound service does), and is started
    // again at the same address; true once it answers. Missing starts it without its microphone
    // (as after a crash of a server with a pipe source, whose FIFO left behind stops the new one
    // from making it): the speaker's monitor is then its only input, and its default.
    enum class Microphone { Back, Missing };
    bool kill();
    bool startAgain(Microphone microphone = Microphone::Back);
    // Recording and playback streams the server has open now; -1 when it does not answer.
    int recordingStreams() const;
    int playbackStreams() const;
    // The name of the server's default input; empty when it does not answer.
    QByteArray defaultSource() const;

private:
    // Starts the server and waits until it answers, with the microphone (unless it is missing) and
    // the speaker as defaults.
    bool launch(Microphone microphone);
    int streams(const QString& kind) const;
    bool pactl(const QStringList& arguments, QByteArray* output = nullptr) const;

    QTemporaryDir m_dir;
    QProcess m_server;
    bool m_running = false;
    std::optional<ScopedEnv> m_serverAddress, m_microphone;
};
