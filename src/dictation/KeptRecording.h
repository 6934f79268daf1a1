#pragma once

#include "base/Result.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The recording of a dictation that a quit left without text, kept in the data folder until a
// later start has recognised it: "<data folder>/kept-dictations/dictation-<ms since the epoch,
// UTC>-<language code or auto>.wav", 16 kHz mono 16-bit PCM, readable by the user alone.
//
// Every function blocks on the disk (the data folder may be a network share that stops answering):
// run them on a worker that can be abandoned, never on the GUI thread. Any thread; no state.
struct KeptRecording {
    QString path;
    QDateTime spokenAt;               // when the dictation started, UTC
    std::optional<QString> language;  // the recognition code it was recorded with; none: detected
    std::vector<float> samples;       // 16 kHz mono

    static constexpr int kSampleRate = 16000;
    // A kept recording holds at most an hour; a file larger than that is no recording of ours.
    static constexpr qint64 kMaxSamples = qint64(kSampleRate) * 60 * 60;
    static constexpr qint64 kMaxFileBytes = 44 + 2 * kMaxSamples;

    // The folder of kept recordings in `dataFolder`.
    static QString folderIn(const QString& dataFolder);

    // Writes the recording atomically under a new name of the pattern (its last hour when it is
    // longer), in a folder made private first. Returns the file's name; the error is
    // "<file name>: <reason>".
    static Result<QString, QString> write(const QString& dataFolder, const std::vector<float>& samples,
                                          const QDateTime& spokenAt, const std::optional<QString>& language);

    // The recordings kept in `dataFolder`, oldest first. Only what is provably ours is read: the
    // folder must be a folder of this user's (no link), each file a regular one (no link) whose
    // name has the pattern, no larger than kMaxFileBytes, with the header write() gives; anything
    // else is left alone. `skipped` (when given) counts what was left alone.
    static std::vector<KeptRecording> readAll(const QString& dataFolder, int* skipped = nullptr);

    // Removes a file readAll() gave. False when it could not be removed.
    static bool remove(const QString& path);
};
