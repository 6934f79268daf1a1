#pragma once

#include "model/AppState.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

// settings.json once every save `state` began has ended (they run on its writer thread). The bound
// only keeps a save that never ends from hanging the test: a large dictionary's save under the
// sanitizers on a loaded machine takes tens of seconds.
inline QByteArray savedSettingsFile(const AppState& state)
{
    const QDeadlineTimer deadline(std::chrono::minutes(3));
    while (!state.savesSettled() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    if (!state.savesSettled()) qWarning("The settings' saves did not end within three minutes.");
    return TestFiles::read(UserSettings::fileURL());
}
