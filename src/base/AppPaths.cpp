#include "base/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PARLANSCRIBE_HUB_BASE_URL
#define PARLANSCRIBE_HUB_BASE_URL "https://huggingface.co"
#endif

namespace AppPaths {

QString dataDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dir = QDir(base).filePath(QStringLiteral("Parlanscribe"));
    // The folder holds dictated text: the user's alone, whatever the umask. A folder left open by
    // an earlier version is closed too.
    QDir().mkpath(base);
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno == EEXIST) {
        struct stat st {};
        if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::chmod(path.constData(), st.st_mode & 0700);
    }
    return dir;
}

QString hubBaseUrl()
{
    QString url = qEnvironmentVariable("PARLANSCRIBE_HUB_URL", QStringLiteral(PARLANSCRIBE_HUB_BASE_URL));
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

}  // namespace AppPaths
