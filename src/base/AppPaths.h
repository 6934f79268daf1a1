#pragma once

#include <QString>
#include <QUrl>

// Where the application keeps its files and where it downloads models from.
namespace AppPaths {

// $XDG_DATA_HOME/Parlanscribe (usually ~/.local/share/Parlanscribe): settings.json,
// history.json, the recognition model and llm-models/. Created on every call, readable by the
// user alone (0700); a failure to create it is left to the following read or write to report.
QString dataDirectory();
// The same folder's path, neither created nor looked at: for a start that must not touch a data
// folder that may not answer, and for whatever runs after the start made it.
QString dataDirectoryPath();
// What dataDirectory() does, then whether this user can make files there: 0, or the system's
// error number when the folder cannot be made (a parent not writable, a file in its place) or
// written (another user's, a read-only file system). Blocks on the folder's file system.
int prepareDataDirectory();

// Creates `dir` (and the folders above it) readable by the user alone (0700), whatever the
// umask; an existing folder of the user's that others may read is closed too (one left open by an
// earlier version). False, with errno saying why, when it is no folder afterwards.
bool makePrivateFolder(const QString& dir);

// The model hub's base address without a trailing slash: PARLANSCRIBE_HUB_URL when set, else
// the default the program was built with.
QString hubBaseUrl();

}  // namespace AppPaths
