#include "platform/audio/SoundServerLink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QBuffer>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QThread>

#include <condition_variable>
#include <mutex>

Q_LOGGING_CATEGORY(lcSoundServerLink, "com.parlanscribe.SoundServerLink")

namespace {

struct Link {
    std::mutex mutex;
    std::condition_variable tried;
    bool done = false;
    // Held here, so the thread and its object stay reachable for as long as the process lives.
    QThread* thread = nullptr;
    QObject* context = nullptr;
};

Link& link()
{
    // Never destroyed: its thread keeps Qt's connection (and Qt's reconnection timer) until the
    // process ends, whatever thread asked first.
    static Link* const shared = [] {
        auto* made = new Link;
        made->thread = new QThread;
        made->thread->setObjectName(QStringLiteral("SoundServerLink"));
        made->context = new QObject;
        made->context->moveToThread(made->thread);
        made->thread->start();
        QMetaObject::invokeMethod(made->context, [made] {
            const qsizetype inputs = QMediaDevices::audioInputs().size();
            // The streams' connection is made at a stream's opening, before the format is
            // looked at: one of no format makes it and opens nothing.
            QBuffer nowhere;
            nowhere.open(QIODevice::WriteOnly);
            QAudioSource(QMediaDevices::defaultAudioInput(), QAudioFormat()).start(&nowhere);
            qCInfo(lcSoundServerLink) << "Sound server connection tried:" << inputs << "input(s) known.";
            {
                const std::lock_guard lock(made->mutex);
                made->done = true;
            }
            made->tried.notify_all();
        }, Qt::QueuedConnection);
        return made;
    }();
    return *shared;
}

}  // namespace

void SoundServerLink::waitForFirstConnection()
{
    Link& shared = link();
    std::unique_lock lock(shared.mutex);
    shared.tried.wait(lock, [&shared] { return shared.done; });
}
