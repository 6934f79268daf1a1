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
// folder that may not answer.
QString dataDirectoryPath();

// Creates `dir` (and the folders above it) readable by the user alone (0700), whatever the
// umask; an existing folder of the user's that others may read is closed too (one left open by an
// earlier version). False when it does not exist afterwards.
bool makePrivateFolder(const QString& dir);

// The model hub's base address without a trailing slash: PARLANSCRIBE_HUB_URL when set, else
// the default the program was built with.
QString hubBaseUrl();

}  // namespace AppPaths
