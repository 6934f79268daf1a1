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
};

Link& link()
{
    // Never destroyed: its thread keeps Qt's connection (and Qt's reconnection timer) until the
    // process ends, whatever thread asked first.
    static Link* const shared = [] {
        auto* made = new Link;
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("SoundServerLink"));
        auto* context = new QObject;
        context->moveToThread(thread);
        thread->start();
        QMetaObject::invokeMethod(context, [made] {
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
