#pragma once

#include "support/SavedSettings.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

// The child of `parent` with this object name; the test stops when there is none.
template <typename T>
T* namedChild(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no child %s", name);
    return found;
}

// A temporary home for one case: data, cache and config folders (XDG_CONFIG_HOME too, for the
// login entry), with the settings file read back as JSON.
class SettingsFixture final {
public:
    SettingsFixture() : m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    }
    ~SettingsFixture()
    {
        if (m_hadConfig) qputenv("XDG_CONFIG_HOME", m_oldConfig);
        else qunsetenv("XDG_CONFIG_HOME");
    }
    SettingsFixture(const SettingsFixture&) = delete;
    SettingsFixture& operator=(const SettingsFixture&) = delete;

    QString configHome() const { return m_home.filePath(QStringLiteral("config")); }
    QString autostartFile() const { return configHome() + QStringLiteral("/autostart/parlanscribe.desktop"); }
    QString dataDirectory() const { return m_home.dataDirectory(); }
    QString settingsFile() const { return QDir(dataDirectory()).filePath(QStringLiteral("settings.json")); }
    // The stored settings once the saves `state` began have ended; empty when there is no file.
    QJsonObject stored(const AppState& state) const { return QJsonDocument::fromJson(savedSettingsFile(state)).object(); }

private:
    TempHome m_home;
    bool m_hadConfig;
    QByteArray m_oldConfig;
};
