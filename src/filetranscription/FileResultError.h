#pragma once

#include <QString>

// Why a file's result could not be saved or exported.
struct FileResultError {
    enum class Kind {
        WriteFailed,    // detail: "<file name>: <the system's reason>"
        FolderMissing,  // detail: the folder's path
    };
    Kind kind = Kind::WriteFailed;
    QString detail;

    // The catalogue text, with the detail.
    QString errorDescription() const;
};

const char* localisationKey(FileResultError::Kind kind);
