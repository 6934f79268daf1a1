#pragma once

#include <QString>

// Why the language-model server could not be started.
struct LlamaServerError {
    enum class Kind {
        LaunchFailed,    // message: the system's reason, or how the process ended during start-up
        BinaryNotFound,
        StartupTimeout,  // it never answered healthy
        Cancelled,       // the caller cancelled, or the server was stopped while it started
        SocketFolderUnsafe,  // message: the folder for its socket, which could not be made private
        SocketPathTooLong,   // message: the socket path, longer than the system takes
    };
    Kind kind = Kind::LaunchFailed;
    QString message;  // English

    QString errorDescription() const;
};

const char* localisationKey(LlamaServerError::Kind kind);
