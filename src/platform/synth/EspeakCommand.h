#pragma once

#include <QString>
#include <QStringList>

// The espeak-ng command, which renders a text file to a WAV file: the program and its argument
// vector (never a shell line; the text only ever reaches it through the file).
namespace EspeakCommand {

// The espeak-ng executable on PATH, else "/usr/bin/espeak-ng".
QString program();

// "-v" voice, "-s" words per minute, "-w" WAV output, "-f" UTF-8 text input.
QStringList arguments(const QString& voice, int wordsPerMinute, const QString& wavPath, const QString& textPath);

}  // namespace EspeakCommand
