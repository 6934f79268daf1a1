/*
 * Turns start at login on or off by writing or deleting one desktop file in the user's
 * configuration folder. The entry's details are fixed at construction, while its place is worked
 * out again at each call. Enabling first checks the paths, then makes the folder, builds the whole
 * text in memory with each command word quoted on its own, and hands the bytes over in a single
 * write. Disabling only unlinks the file. Failures are logged and returned as a kind with a
 * detail, and the kind picks the message's catalogue key.
 */
#include "platform/autostart/AutostartEntry.h"

#include "base/AtomicFile.h"
#include "base/EnglishMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcAutostartEntry, "com.parlanscribe.AutostartEntry")

const char* localisationKey(const AutostartError& error)
{
    switch (error.kind) {
    case AutostartError::Kind::WriteFailed: return "autostart.error.writeFailed %@";
    case AutostartError::Kind::RemoveFailed: return "autostart.error.removeFailed %@";
    }
    // Reached only if the kind holds a value outside the enumerators; an enumerator added later
    // without its own case would also end up with this text.
    return "autostart.error.writeFailed %@";
}

XdgAutostartEntry::XdgAutostartEntry(QString id, QString name, QStringList command, QString icon)
    : m_id(std::move(id)), m_name(std::move(name)), m_command(std::move(command)), m_icon(std::move(icon))
{
}

QString XdgAutostartEntry::path() const
{
    // GenericConfigLocation follows XDG_CONFIG_HOME, else ~/.config.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/") + m_id + QStringLiteral(".desktop"));
}

// Three passes whose order matters: percent signs, quoting, then file escapes. For example, a$b
// becomes "a\$b" with its quotes, and then "a\\$b" in the file; a reader undoes the two layers in
// the opposite order.
QString XdgAutostartEntry::execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));  // field codes start with %
    // An empty argument has to be written as a pair of quotes, or it would vanish between the
    // separating spaces and shift the arguments after it.
    bool needsQuotes = quoted.isEmpty();
    for (const QChar c : quoted) needsQuotes = needsQuotes || reserved.contains(c);
    if (needsQuotes) {
        QString inner;
        for (const QChar c : quoted) {
            // Only these four need a backslash inside double quotes; the other reserved characters
            // are covered by the quotes alone.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                inner += QLatin1Char('\\');
            inner += c;
        }
        quoted = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    // The key's value is a string value too: its own escapes come on top of the quoting.
    QString escaped;
    // Runs over the quoted text, so backslashes added above are doubled too: one backslash in the
    // argument ends up as four in the file.
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\')) escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t')) escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r')) escaped += QStringLiteral("\\r");
        else escaped += c;
    }
    return escaped;
}

QByteArray XdgAutostartEntry::contents() const
{
    QStringList exec;
    // Quoting comes before joining, so a space inside an argument stays apart from the spaces that
    // separate arguments.
    for (const QString& argument : m_command) exec << execArgument(argument);
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.5\n");
    text += QStringLiteral("Name=") + m_name + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
    if (!m_icon.isEmpty()) text += QStringLiteral("Icon=") + m_icon + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

// Both refusals come before the folder is made, so a refused command leaves the disk untouched.
Result<void, AutostartError> XdgAutostartEntry::setEnabled(bool enabled)
{
    const QString file = path();
    if (enabled) {
        // A Desktop Entry file is UTF-8; a path that is not (decoded, it holds U+FFFD) cannot be
        // written into it, nor could the entry be found again under a decoded name.
        QStringList paths = m_command;
        // The entry's own path joins the command's words so that one search covers both.
        paths.prepend(file);
        const auto notUtf8 = std::find_if(paths.cbegin(), paths.cend(),
                                          [](const QString& text) { return text.contains(QChar::ReplacementCharacter); });
        if (notUtf8 != paths.cend()) {
            qCWarning(lcAutostartEntry) << "The autostart entry was not written: a path in it is not valid UTF-8.";
            return unexpected(AutostartError{AutostartError::Kind::WriteFailed,
                                             QStringLiteral("%1: the path is not valid UTF-8").arg(QFileInfo(*notUtf8).fileName())});
        }
        // Before it starts an entry, GLib looks for its program under the Exec key's first word
        // with "%%" not yet undone: a program path holding "%" is never found, so never started.
        if (!m_command.isEmpty() && m_command.first().contains(QLatin1Char('%'))) {
            qCWarning(lcAutostartEntry) << "The autostart entry was not written: the program's path holds a %.";
            return unexpected(AutostartError{AutostartError::Kind::WriteFailed,
                                             QStringLiteral("%1: a path holding %, which login sessions do not start").arg(m_command.first())});
        }
        const QString folder = QFileInfo(file).absolutePath();
        if (!QDir().mkpath(folder)) {
            qCWarning(lcAutostartEntry).noquote() << "Cannot create the autostart folder.";
            return unexpected(AutostartError{AutostartError::Kind::WriteFailed,
                                             QStringLiteral("%1: cannot create the folder").arg(QFileInfo(folder).fileName())});
        }
        // This must stay a named variable: the view passed to the write points into its buffer and
        // owns nothing.
        const QByteArray bytes = contents();
        const auto written = AtomicFile::write(QFile::encodeName(file).toStdString(), std::string_view(bytes.constData(), bytes.size()),
                                               AtomicFile::Access::Shared);
        if (!written) {
            qCWarning(lcAutostartEntry).noquote() << "Writing the autostart entry failed:" << QString::fromStdString(written.error());
            return unexpected(AutostartError{AutostartError::Kind::WriteFailed, QString::fromStdString(written.error())});
        }
        qCInfo(lcAutostartEntry).noquote() << "Autostart entry written:" << QFileInfo(file).fileName();
        return {};
    }
    const QFileInfo info(file);
    // exists() follows links and is false for one whose target is gone, so the link test is needed
    // to remove a dangling link as well. With neither there, the entry is already off and that
    // counts as success.
    if (!info.exists() && !info.isSymLink()) return {};
    if (::unlink(QFile::encodeName(file).constData()) != 0) {
        // errno is read before the logging below, which could overwrite it.
        const QString reason = QString::fromStdString(englishErrorText(errno));
        qCWarning(lcAutostartEntry).noquote() << "Removing the autostart entry failed:" << reason;
        return unexpected(AutostartError{AutostartError::Kind::RemoveFailed, info.fileName() + QStringLiteral(": ") + reason});
    }
    qCInfo(lcAutostartEntry).noquote() << "Autostart entry removed:" << info.fileName();
    return {};
}
