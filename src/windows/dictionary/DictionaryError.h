#pragma once

#include <QString>

// Why the dictionary could not be imported from or exported to a file. `detail` is the file
// system's reason where there is one ("dictionary.json: Permission denied").
struct DictionaryError {
    // NotAFile and TooLarge carry the file's name as their detail.
    enum class Kind { Unreadable, NotAFile, TooLarge, NotADictionary, WriteFailed };

    Kind kind = Kind::Unreadable;
    QString detail;

    // The text the editor shows, from the catalogue.
    QString errorDescription() const;
};

const char* localisationKey(DictionaryError::Kind kind);
