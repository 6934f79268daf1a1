#pragma once

#include "filetranscription/FileResultError.h"
#include "model/TranscriptionFile.h"
#include "base/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

class TextToSpeechService;
struct UserSettings;

// What the user does with a file's result besides translating and summarising it: copy, save or
// export the text shown, or hear it. Every action takes what the result view shows now
// (TranscriptionFile::displayText), so timestamps, a translation or a summary go out as they are
// seen. Works on the entries it is handed and keeps no state; failures are returned, for the
// caller to publish.
//
// Main thread only.
class FileResultActions final {
public:
    // `speech` must outlive the actions.
    explicit FileResultActions(TextToSpeechService& speech);

    // Puts the displayed text on the clipboard; nothing without a text.
    void copy(const TranscriptionFile& file) const;
    // Writes the displayed text to `path` (UTF-8, atomically). Nothing, and no error, without a text.
    Result<void, FileResultError> save(const TranscriptionFile& file, const QString& path) const;
    // One text file per entry with a result into `folder`, named after the source with ".txt";
    // never replaces an existing file or one written earlier in the same export (a number is
    // added instead). Stops at the first failure. Gives the paths written.
    Result<QStringList, FileResultError> exportAll(const QList<TranscriptionFile>& files, const QString& folder) const;
    // Reads the summary, the translation or the transcript aloud (what is shown, never the
    // timestamps), in that text's language.
    void speak(const TranscriptionFile& file, const UserSettings& settings) const;

private:
    TextToSpeechService& m_speech;
};
