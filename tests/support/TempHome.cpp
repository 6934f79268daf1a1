/*
 * Saves the two XDG variables, redirects them into m_dir, and restores them in the destructor
 * body, which runs before m_dir deletes its folders.
 */
#include "TempHome.h"

#include <QDir>

namespace {
// An unset variable and an empty one both read as an empty QByteArray, so `had` decides between
// setting and removing it.
void restore(const char* name, bool had, const QByteArray& value)
{
    if (had) qputenv(name, value);
    else qunsetenv(name);
}
}  // namespace

TempHome::TempHome()
    : m_oldData(qgetenv("XDG_DATA_HOME")), m_oldCache(qgetenv("XDG_CACHE_HOME")),
      m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME")), m_hadCache(qEnvironmentVariableIsSet("XDG_CACHE_HOME"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("cache"));
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
}

TempHome::~TempHome()
{
    restore("XDG_DATA_HOME", m_hadData, m_oldData);
    restore("XDG_CACHE_HOME", m_hadCache, m_oldCache);
}

QString TempHome::dataDirectory() const
{
    return m_dir.filePath(QStringLiteral("data/Parlanscribe"));
}
