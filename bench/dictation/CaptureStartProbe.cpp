/*
 * Times one capture start on the monotonic clock. The sink stamps the first buffer into a shared
 * atomic, while a timer in a local event loop watches for that stamp or the time limit.
 */
#include "CaptureStartProbe.h"

#include "LiveMicFeeder.h"
#include "TargetWindowProcess.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>

std::optional<CaptureStart> probeCaptureStart(LiveMicFeeder& mic, std::optional<AudioCapture::Format> format, int framesPerBuffer)
{
    AudioCapture capture;
    AudioCapture::Options options;
    options.format = format;
    options.framesPerBuffer = framesPerBuffer;
    // Zero means no buffer yet. The sink holds its own share, so the atomic lives as long as the
    // callback does.
    auto first = std::make_shared<std::atomic<qint64>>(0);
    mic.drain();
    const qint64 begin = monotonicMicroseconds();
    auto started = capture.start(options, [first](std::vector<float>, float) {
        qint64 expected = 0;
        // Succeeds only while the value is still zero, so later buffers leave the first time in
        // place.
        first->compare_exchange_strong(expected, monotonicMicroseconds());
    });
    const qint64 returned = monotonicMicroseconds();
    if (!started) return std::nullopt;

    // The sink runs on the sound server link's thread; look for its first call now and then.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (*first != 0 || monotonicMicroseconds() - begin > 2000000) loop.quit();
    });
    poll.start();
    loop.exec();
    capture.stop();
    if (*first == 0) return std::nullopt;
    return CaptureStart{returned - begin, *first - begin};
}
