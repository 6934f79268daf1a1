/*
 * Gives the data folder, created on each call if absent, and the hub's base address without
 * trailing slashes.
 */
#include "platform/paths/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

#ifndef PARLANSCRIBE_HUB_BASE_URL
#define PARLANSCRIBE_HUB_BASE_URL "https://huggingface.co"
#endif

namespace AppPaths {

QString dataDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dir = QDir(base).filePath(QStringLiteral("Parlanscribe"));
    QDir().mkpath(dir);
    return dir;
}

QString hubBaseUrl()
{
    // The built-in address applies only while the variable is unset; one set to nothing gives an
    // empty address.
    QString url = qEnvironmentVariable("PARLANSCRIBE_HUB_URL", QStringLiteral(PARLANSCRIBE_HUB_BASE_URL));
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

}  // namespace AppPaths
