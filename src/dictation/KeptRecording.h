#pragma once

#include "base/Result.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <string>
#include <vector>

// The recording of a dictation that a quit left without text, kept in the data folder until a
// later start has recognised it: "<data folder>/kept-dictations/dictation-<ms since the epoch,
// UTC>-<language code or auto>.wav", 16 kHz mono 16-bit PCM, readable by the user alone. One that
// gave no word is set aside beside it as "unrecognised-<its name>" (with "-2", "-3", … before
// ".wav" where that name is taken), for the user.
//
// A dictation's recording is written there as it is recorded (RecordingWriter), under its recording
// name, "recording-<ms>-<language>-<id of its text's history record, 32 hex digits>.wav", with the
// header's sizes filled only when it is closed: a quit closes it and gives it the kept name; one a
// crash or a kill left is read as it is. A running dictation holds its file's lock (flock) from
// before the header is written until the file is closed or removed.
//
// Every function blocks on the disk (the data folder may be a network share that stops answering):
// run them on a worker that can be abandoned, never on the GUI thread. Any thread; no state.
struct KeptRecording {
    QString path;
    QDateTime spokenAt;               // when the dictation started, UTC
    std::optional<QString> language;  // the recognition code it was recorded with; none: detected
    std::vector<float> samples;       // 16 kHz mono
    // The id of the history record of its text, from a kept recording's name and content, or the
    // one a recording name carries: the same at every start, so a start finds the text an earlier
    // one (or the dictation itself) saved when the file could not be removed after.
    QUuid recordId;

    static constexpr int kSampleRate = 16000;
    // A kept recording holds at most an hour (a longer dictation keeps its first); a file larger
    // than that is no recording of ours.
    static constexpr qint64 kMaxSamples = qint64(kSampleRate) * 60 * 60;
    static constexpr qint64 kMaxFileBytes = 44 + 2 * kMaxSamples;
    // At most this many recordings set aside are kept; the oldest go first.
    static constexpr int kMaxSetAside = 10;
    // The set-aside names tried for one recording before its set-aside fails.
    static constexpr int kSetAsideNames = 100;

    // The folder of kept recordings in `dataFolder`.
    static QString folderIn(const QString& dataFolder);
    // A kept recording's name, and a recording name (see above).
    static QString fileName(const QDateTime& spokenAt, const std::optional<QString>& language);
    static QString recordingFileName(const QDateTime& spokenAt, const std::optional<QString>& language, const QUuid& recordId);

    // Where recordings go in `dataFolder`: the folder of kept recordings, made private first; where
    // that is not the user's own (another user's, a link), whoever it is could read or replace what
    // goes there, so a fresh private folder beside it, "kept-dictations-<6 letters or digits>",
    // which readAll() looks in too, and `note` says why: "kept-dictations: <why>". The error is
    // "kept-dictations: <reason>".
    struct Folder {
        QString path;
        QString note;
    };
    static Result<Folder, QString> prepareFolder(const QString& dataFolder);

    // Writes the recording (its first hour when it is longer) atomically under a kept name, in the
    // folder prepareFolder() gives; with a `recordId`, under the recording name that carries it (its
    // history record holds part of its text, which a later start completes). Returns the file's
    // name; in a folder beside the usual one, "<that folder>/<file name> (<note>)", and its path in
    // `path` (when given). The error is "<file or folder name>: <reason>".
    static Result<QString, QString> write(const QString& dataFolder, const std::vector<float>& samples,
                                          const QDateTime& spokenAt, const std::optional<QString>& language,
                                          const QUuid& recordId = {}, QString* path = nullptr);

    // The header a recording file starts with: its sizes not known yet (all bits set).
    static std::string unfinishedHeader();
    // Fills in the header's sizes of the recording file open as `fd` (for writing) from the file's
    // length, dropping a last sample torn in half. False, with errno, when it could not.
    static bool seal(int fd);
    // Gives a recording file that seal() has made whole its kept name beside it, never over
    // anything of that name (where that is taken, it keeps its own, which readAll() reads all the
    // same). Returns its path; the error is "<file name>: <reason>".
    static Result<QString, QString> nameAsKept(const QString& recordingPath);

    // The recordings kept in `dataFolder` (in the usual folder and those made beside it), oldest
    // first. Only what is provably ours is read: each folder must be a folder of this user's (no
    // link), each file a regular one of this user's (no link) whose name has one of the patterns, no
    // larger than kMaxFileBytes, with the header write() gives, its sizes filled in as write() fills
    // them. A recording file is read whatever its header's sizes say (a crash leaves them unfilled),
    // with what its length holds, once no running dictation holds its lock (those are counted in
    // `recording`), under the record id its name carries; one that holds no sample is removed.
    // Anything else is left alone. A name's time outside 2000 to a day from now is none a recording
    // of ours was made at: the file's time stands for it then, or the present. Temporaries an
    // interrupted write() left (its temporary name pattern, this user's, regular) are removed.
    // `skipped` (when given) counts what was left alone, `swept` what was removed.
    static std::vector<KeptRecording> readAll(const QString& dataFolder, int* skipped = nullptr, int* swept = nullptr,
                                              int* recording = nullptr);

    // Renames a file readAll() gave to a set-aside name, out of readAll()'s sight, never over
    // anything that has that name (a recording file sealed first, and named after its kept name),
    // then removes the oldest other set-aside files beyond kMaxSetAside, by the time each was
    // spoken as readAll() would trust it. Returns the new path; the error is "<file name>: <reason>".
    static Result<QString, QString> setAside(const QString& path);

    // Removes a file readAll() gave, and the folder made beside the usual one that held it once it
    // is empty. False when the file could not be removed.
    static bool remove(const QString& path);
};
