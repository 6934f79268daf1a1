#pragma once

#include "base/RegularFileOpen.h"

#include <QString>
#include <QUrl>

#include <optional>

// Where the application keeps its files and where it downloads models from.
namespace AppPaths {

// $XDG_DATA_HOME/Parlanscribe (usually ~/.local/share/Parlanscribe): settings.json,
// history.json, the recognition model and llm-models/. Created on every call, readable by the
// user alone (0700); a failure to create it is left to the following read or write to report.
QString dataDirectory();
// The same folder's path, neither created nor looked at: for a start that must not touch a data
// folder that may not answer, and for whatever runs after the start made it.
QString dataDirectoryPath();
// Why the data folder cannot be used.
struct DataFolderRefusal {
    enum class Kind {
        CannotMakeOrWrite,  // `error` says why
        OthersFolder,       // it (or the folder a link in its place leads to) is another user's
        OthersAbove,        // `above`, a folder it lies in, is another user's
        OpenAbove,          // other users may change `above`, a folder it lies in
    };
    Kind kind = Kind::CannotMakeOrWrite;
    int error = 0;
    QString above;
};
// What dataDirectory() does, then whether the folder is this user's own and this user can make
// files there; none when it is. Refused: a folder that cannot be made (a parent not writable, a
// file in its place) or written (a read-only file system), and one another user owns, who could
// read and replace what is kept there (a link to it included). Refused before anything is made: a
// folder that lies in one another user could change (see exposureAbove()), who could swap it for
// one of their own between any two of the program's writes there. Blocks on the folder's file
// system.
std::optional<DataFolderRefusal> prepareDataDirectory();

// A folder that `folder` lies in, through the links on its way as the system follows them, which
// another user than root can change: owned by another user, or writable by other users (by its
// group, unless that is the user's own private group) without the sticky bit that keeps each entry
// its owner's (as /tmp has). None when every such folder is safe, or where the path stops existing
// (what is made below is the user's). The rule ssh applies to its own folder. Blocks on the file
// systems on the way.
struct FolderExposure {
    bool othersOwn = false;  // else: other users may write to it
    QString folder;
};
std::optional<FolderExposure> exposureAbove(const QString& folder);

// Creates `dir` (and the folders above it) readable by the user alone (0700), whatever the
// umask; an existing folder of the user's that others may read is closed too (one left open by an
// earlier version). False, with errno saying why, when it is no folder afterwards.
bool makePrivateFolder(const QString& dir);

// Whether `folder` is a folder owned by this (effective) user. With Links::Refuse a link in its
// place is not; with Links::Follow the folder it leads to is looked at.
bool isOwnFolder(const QString& folder, RegularFile::Links links);

// The model hub's base address without a trailing slash: PARLANSCRIBE_HUB_URL when set, else
// the default the program was built with.
QString hubBaseUrl();

}  // namespace AppPaths
