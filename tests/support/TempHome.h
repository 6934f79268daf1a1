#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points XDG_DATA_HOME and XDG_CACHE_HOME at a fresh temporary folder for its lifetime, so the
// application's data folder, settings and history start empty and are removed afterwards.
class TempHome final {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataDirectory() const;  // …/data/Parlanscribe (not created)
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldData, m_oldCache;
    bool m_hadData, m_hadCache;
};
