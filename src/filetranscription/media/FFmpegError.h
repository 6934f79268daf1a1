#pragma once

#include <QString>

// Why the ffmpeg converter gave no duration or no WAV file.
struct FFmpegError {
    enum class Kind {
        Failed,        // message: the tool's last error line, with the input shown by its file name
        NotInstalled,  // no "ffmpeg" executable was found
        LaunchFailed,  // message: why the tool could not be started
        Cancelled,     // the cancel flag was raised; the tool was ended
        TimedOut,      // message: the tool's deadline in whole minutes; the tool was ended
        TooLong,       // message: the longest sound a file may hold ("4:39:37")
        NoAudioStream, // the input has no sound stream to convert
        Signalled,     // message: the signal that ended the tool ("SIGKILL"), not sent by us
    };
    Kind kind = Kind::Failed;
    QString message;

    QString errorDescription() const;
};
