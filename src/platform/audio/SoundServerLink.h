#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

struct pa_context;
struct pa_stream;

// The process's one connection to the sound server, on libpulse's asynchronous API (PulseAudio,
// or PipeWire with its pulse server, which speaks the same protocol).
//
// Everything of libpulse runs on the link's thread: a threaded main loop made at the first need,
// which lives as long as the process and is never joined nor freed, so that a quit never waits on
// a server that does not answer. Other threads never lock that loop: they post jobs to it, and so
// never wait on the server nor on the link. The connection is made at the first need and made
// again at the next need after every loss, however long the server was away. A connection given
// up is only released: each stream holds its connection until the stream is freed.
namespace SoundServerLink {

// Why the server could not be had, or ended a stream.
struct Failure {
    int error = 0;            // libpulse's PA_ERR_…
    QString reason;           // its text (libpulse's, in English whatever the desktop's language): for logs
    bool serverGone = false;  // no connection: the server is not running, or it went away
};

// Runs `job` on the link's thread, soon, in the order posted. Any thread; never waits.
void post(std::function<void()> job);

// On the link's thread only. `ready` runs with the connection once it is ready (at once when it
// is), or `failed` once it cannot be made; each runs there, later or before this returns.
void whenConnected(std::function<void(pa_context*)> ready, std::function<void(const Failure&)> failed);

// On the link's thread only: what the connection's last error was (the reason a stream or a
// request of it failed).
Failure failureOf(const pa_context* context);

// On the link's thread only: ends a stream of ours for good (no callback of it runs any more) and
// drops our reference to it.
void endStream(pa_stream* stream);

// A monotonic one-shot timer of the link's thread: made, started, stopped and destroyed there
// only, and `fire` runs there.
class Timer final {
public:
    explicit Timer(std::function<void()> fire);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(std::chrono::milliseconds delay);
    void stop();

private:
    struct Event;
    std::unique_ptr<Event> m_event;
};

}  // namespace SoundServerLink
