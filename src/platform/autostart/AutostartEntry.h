#pragma once

#include "base/Result.h"

#include <QString>
#include <QStringList>

// Why the login entry could not be changed; `detail` is the system's reason ("<file>: <reason>").
struct AutostartError {
    enum class Kind { WriteFailed, RemoveFailed };
    Kind kind;
    QString detail;
};

// Catalogue key of the error's text; the text takes the detail as its one value.
const char* localisationKey(const AutostartError& error);

// Starting the application when the user logs in: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<id>.desktop that desktop sessions read at login. Main thread only;
// each call is one synchronous file operation.
class AutostartEntry {
public:
    virtual ~AutostartEntry() = default;
    // Writes the entry (enabled) or removes it (disabled). Removing an entry that is not there
    // succeeds; a failure leaves what was on disk unchanged. A path that is not valid UTF-8 (the
    // program's or the entry's own) is refused: the entry could not hold it. So is a program path
    // holding "%": the entry would hold it, but the session would not start it.
    virtual Result<void, AutostartError> setEnabled(bool enabled) = 0;
};

class XdgAutostartEntry final : public AutostartEntry {
public:
    // `command` is the program and its arguments, unquoted; they are quoted on writing.
    XdgAutostartEntry(QString id, QString name, QStringList command, QString icon);

    // The entry's path under the current XDG_CONFIG_HOME (read at each call).
    QString path() const;
    Result<void, AutostartError> setEnabled(bool enabled) override;

    // The Desktop Entry file that setEnabled(true) writes.
    QByteArray contents() const;

    // One argument of an Exec key, quoted as the Desktop Entry specification asks and escaped as
    // its string values are: "%" doubled, reserved characters inside double quotes with `"`, `` ` ``,
    // `$` and `\` backslash-escaped, then backslashes and control characters escaped for the file.
    static QString execArgument(const QString& argument);

private:
    QString m_id;
    QString m_name;
    QStringList m_command;
    QString m_icon;
};
