#pragma once

#include <QString>
#include <QStringList>

// The espeak-ng command, which renders text to a WAV file: the program and its argument vector
// (never a shell line; the text only ever reaches it on its standard input).
namespace EspeakCommand {

// The espeak-ng executable on PATH, else "/usr/bin/espeak-ng".
QString program();

// "-v" voice, "-s" words per minute, "-w" WAV output, "--stdin": the whole UTF-8 text is read from
// standard input until it closes.
QStringList arguments(const QString& voice, int wordsPerMinute, const QString& wavPath);

}  // namespace EspeakCommand
