#pragma once

#include "base/Result.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The recording of a dictation that a quit left without text, kept in the data folder until a
// later start has recognised it: "<data folder>/kept-dictations/dictation-<ms since the epoch,
// UTC>-<language code or auto>.wav", 16 kHz mono 16-bit PCM, readable by the user alone. One that
// gave no word is set aside beside it as "unrecognised-<its name>" (with "-2", "-3", … before
// ".wav" where that name is taken), for the user.
//
// Every function blocks on the disk (the data folder may be a network share that stops answering):
// run them on a worker that can be abandoned, never on the GUI thread. Any thread; no state.
struct KeptRecording {
    QString path;
    QDateTime spokenAt;               // when the dictation started, UTC
    std::optional<QString> language;  // the recognition code it was recorded with; none: detected
    std::vector<float> samples;       // 16 kHz mono
    // The id of the history record of its text, from its name and content: the same at every
    // start, so a start finds the text an earlier one saved when that one could not remove the file.
    QUuid recordId;

    static constexpr int kSampleRate = 16000;
    // A kept recording holds at most an hour; a file larger than that is no recording of ours.
    static constexpr qint64 kMaxSamples = qint64(kSampleRate) * 60 * 60;
    static constexpr qint64 kMaxFileBytes = 44 + 2 * kMaxSamples;
    // At most this many recordings set aside are kept; the oldest go first.
    static constexpr int kMaxSetAside = 10;
    // The set-aside names tried for one recording before its set-aside fails.
    static constexpr int kSetAsideNames = 100;

    // The folder of kept recordings in `dataFolder`.
    static QString folderIn(const QString& dataFolder);

    // Writes the recording atomically under a new name of the pattern (its last hour when it is
    // longer), in a folder made private first. Where the folder of kept recordings is not the
    // user's own (another user's, a link), the recording goes into a fresh private folder beside it,
    // "kept-dictations-<6 letters or digits>", which readAll() looks in too. Returns the file's
    // name; there, "<that folder>/<file name> (<why>)". The error is "<file or folder name>:
    // <reason>".
    static Result<QString, QString> write(const QString& dataFolder, const std::vector<float>& samples,
                                          const QDateTime& spokenAt, const std::optional<QString>& language);

    // The recordings kept in `dataFolder` (in the usual folder and those made beside it), oldest
    // first. Only what is provably ours is read: each folder must be a folder of this user's (no
    // link), each file a regular one of this user's (no link) whose name has the pattern, no larger
    // than kMaxFileBytes, with the header write() gives; anything else is left alone. A name's time outside 2000 to a day from now is none
    // a recording of ours was made at: the file's time stands for it then, or the present.
    // Temporaries an interrupted write() left (its temporary name pattern, this user's, regular)
    // are removed. `skipped` (when given) counts what was left alone, `swept` what was removed.
    static std::vector<KeptRecording> readAll(const QString& dataFolder, int* skipped = nullptr, int* swept = nullptr);

    // Renames a file readAll() gave to a set-aside name, out of readAll()'s sight, never over
    // anything that has that name, then removes the oldest other set-aside files beyond
    // kMaxSetAside, by the time each was spoken as readAll() would trust it. Returns the new path;
    // the error is "<file name>: <reason>".
    static Result<QString, QString> setAside(const QString& path);

    // Removes a file readAll() gave, and the folder made beside the usual one that held it once it
    // is empty. False when the file could not be removed.
    static bool remove(const QString& path);
};
