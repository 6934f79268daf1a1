#pragma once

#include "model/AppState.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// settings.json once every save `state` began has ended (they run on its writer thread), or after
// ten seconds, whatever it holds then.
inline QByteArray savedSettingsFile(const AppState& state)
{
    const QDeadlineTimer deadline(10000);
    while (!state.savesSettled() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return TestFiles::read(UserSettings::fileURL());
}
