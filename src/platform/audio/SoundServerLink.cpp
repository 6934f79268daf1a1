#include "platform/audio/SoundServerLink.h"

#include "base/EnglishMessages.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSoundServerLink, "com.parlanscribe.SoundServerLink")

namespace {

using SoundServerLink::Failure;

struct Waiter {
    std::function<void(pa_context*)> ready;
    std::function<void(const Failure&)> failed;
};

// Never destroyed: its thread keeps running until the process ends, whatever the server does.
class Link final {
public:
    Link()
    {
        m_mainloop = pa_threaded_mainloop_new();
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (!m_mainloop || m_wake < 0) {
            qCCritical(lcSoundServerLink) << "The sound server's main loop could not be made; sound is not available.";
            return;
        }
        m_api = pa_threaded_mainloop_get_api(m_mainloop);
        // Made before the loop runs: no lock is needed yet, and none is ever taken afterwards.
        m_api->io_new(m_api, m_wake, PA_IO_EVENT_INPUT, &Link::onWake, this);
        pa_threaded_mainloop_set_name(m_mainloop, "SoundServerLink");
        if (pa_threaded_mainloop_start(m_mainloop) < 0) {
            qCCritical(lcSoundServerLink) << "The sound server's thread could not be started; sound is not available.";
            m_api = nullptr;
        }
    }

    pa_mainloop_api* api() const { return m_api; }

    void post(std::function<void()> job)
    {
        if (!m_api) return;  // no loop: the jobs' owners are told by their own bounds
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

    // The rest runs on the link's thread.

    void whenConnected(Waiter waiter)
    {
        if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) {
            waiter.ready(m_context);
            return;
        }
        m_waiting.push_back(std::move(waiter));
        if (!m_context) connect();
    }

private:
    static void onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata)
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
        auto* link = static_cast<Link*>(userdata);
        std::deque<std::function<void()>> jobs;
        {
            const std::lock_guard lock(link->m_mutex);
            jobs.swap(link->m_jobs);
        }
        for (std::function<void()>& job : jobs) job();
    }

    void connect()
    {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Parlanscribe");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "parlanscribe");
        m_context = pa_context_new_with_proplist(m_api, "Parlanscribe", properties);
        pa_proplist_free(properties);
        if (!m_context) {
            fail(Failure{PA_ERR_INTERNAL, QStringLiteral("the connection could not be made"), true});
            return;
        }
        pa_context_set_state_callback(m_context, &Link::onState, this);
        // Never spawned: that would wait here for a new server to start, and the desktop starts
        // its own.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && m_context) drop();
    }

    static void onState(pa_context* context, void* userdata)
    {
        auto* link = static_cast<Link*>(userdata);
        if (context != link->m_context) return;
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            qCInfo(lcSoundServerLink).noquote() << QStringLiteral("Connected to the sound server %1 (protocol %2).")
                                                       .arg(QString::fromUtf8(pa_context_get_server(context)))
                                                       .arg(pa_context_get_server_protocol_version(context));
            link->m_wasReady = true;
            const std::vector<Waiter> waiting = std::exchange(link->m_waiting, {});
            for (const Waiter& waiter : waiting) waiter.ready(context);
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: link->drop(); break;
        default: break;
        }
    }

    // The connection failed or ended: it is given up (its streams keep it until they are freed)
    // and made anew at the next need.
    void drop()
    {
        const Failure failure = SoundServerLink::failureOf(m_context);
        if (std::exchange(m_wasReady, false))
            qCWarning(lcSoundServerLink).noquote() << "The connection to the sound server ended:" << failure.reason
                                                   << "- it is made again at the next need.";
        else
            qCWarning(lcSoundServerLink).noquote() << "No connection to the sound server:" << failure.reason;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(std::exchange(m_context, nullptr));
        fail(failure);
    }

    void fail(const Failure& failure)
    {
        Failure gone = failure;
        gone.serverGone = true;
        const std::vector<Waiter> waiting = std::exchange(m_waiting, {});
        for (const Waiter& waiter : waiting) waiter.failed(gone);
    }

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_mainloop_api* m_api = nullptr;
    int m_wake = -1;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;  // guarded by m_mutex
    // The link's thread only.
    pa_context* m_context = nullptr;
    bool m_wasReady = false;
    std::vector<Waiter> m_waiting;
};

Link& link()
{
    // Held here, so the loop and everything it holds stay reachable for as long as the process lives.
    static Link* const shared = new Link;
    return *shared;
}

}  // namespace

void SoundServerLink::post(std::function<void()> job)
{
    link().post(std::move(job));
}

void SoundServerLink::whenConnected(std::function<void(pa_context*)> ready, std::function<void(const Failure&)> failed)
{
    link().whenConnected(Waiter{std::move(ready), std::move(failed)});
}

SoundServerLink::Failure SoundServerLink::failureOf(const pa_context* context)
{
    const int error = pa_context_errno(context);
    Failure failure;
    failure.error = error;
    {
        // libpulse translates its texts into the desktop's language; the log reads English.
        const EnglishMessages english;
        failure.reason = QString::fromUtf8(pa_strerror(error));
    }
    // A stream of a connection that ended fails with it: the connection's state says so first.
    failure.serverGone = pa_context_get_state(context) != PA_CONTEXT_READY || error == PA_ERR_CONNECTIONREFUSED
                         || error == PA_ERR_CONNECTIONTERMINATED;
    return failure;
}

void SoundServerLink::endStream(pa_stream* stream)
{
    if (!stream) return;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        // The server has not answered its creation yet, and a stream can only be disconnected once
        // it is ready: the connection keeps it until then, and it is closed as soon as it opens.
        pa_stream_set_state_callback(stream, [](pa_stream* opened, void*) {
            if (pa_stream_get_state(opened) == PA_STREAM_READY) pa_stream_disconnect(opened);
        }, nullptr);
    } else {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
}

struct SoundServerLink::Timer::Event {
    std::function<void()> fire;
    int fd = -1;
    pa_io_event* io = nullptr;

    static void onReadable(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata)
    {
        std::uint64_t expirations = 0;
        if (::read(fd, &expirations, sizeof expirations) != sizeof expirations || expirations == 0) return;
        static_cast<Event*>(userdata)->fire();
    }
};

SoundServerLink::Timer::Timer(std::function<void()> fire) : m_event(std::make_unique<Event>())
{
    m_event->fire = std::move(fire);
    m_event->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    pa_mainloop_api* api = link().api();
    if (m_event->fd >= 0 && api) m_event->io = api->io_new(api, m_event->fd, PA_IO_EVENT_INPUT, &Event::onReadable, m_event.get());
    if (!m_event->io) qCCritical(lcSoundServerLink) << "A timer of the sound server's thread could not be made.";
}

SoundServerLink::Timer::~Timer()
{
    if (m_event->io) link().api()->io_free(m_event->io);
    if (m_event->fd >= 0) ::close(m_event->fd);
}

void SoundServerLink::Timer::start(std::chrono::milliseconds delay)
{
    if (m_event->fd < 0) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(delay, std::chrono::milliseconds(1)));
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(ns.count() / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns.count() % 1000000000);
    ::timerfd_settime(m_event->fd, 0, &when, nullptr);
}

void SoundServerLink::Timer::stop()
{
    if (m_event->fd < 0) return;
    const itimerspec never{};
    ::timerfd_settime(m_event->fd, 0, &never, nullptr);
}
