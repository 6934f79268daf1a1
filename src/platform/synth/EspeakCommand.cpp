/*
 * Builds the program path and argument list for rendering speech to a WAV file; starting the
 * process is left to the caller.
 */
#include "platform/synth/EspeakCommand.h"

#include <QStandardPaths>

namespace EspeakCommand {

QString program()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/espeak-ng") : found;
}

QStringList arguments(const QString& voice, int wordsPerMinute, const QString& wavPath)
{
    // Voice and path are list elements of their own, so spaces in them need no quoting.
    return {QStringLiteral("-v"), voice, QStringLiteral("-s"), QString::number(wordsPerMinute),
            QStringLiteral("-w"), wavPath, QStringLiteral("--stdin")};
}

}  // namespace EspeakCommand
