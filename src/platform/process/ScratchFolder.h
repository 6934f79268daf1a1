#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

// Where children write temporary files for us (converted sound, rendered speech), so that what a
// killed run leaves behind can be found again and removed, and only that:
//   <temporary folder>/parlanscribe-<uid>/          readable by the user alone
//       <pid>-<start time>/                         one per process, named after it
//           parlanscribe-<anything>                 our temporary files
// A process folder whose process no longer runs (no process with that pid started at that time)
// is stale. Qt-free.
namespace ScratchFolder {

// The name every temporary file of ours starts with.
inline constexpr std::string_view kFilePrefix = "parlanscribe-";

// <temporary folder>/parlanscribe-<uid>.
std::filesystem::path defaultRoot();

// This process's folder under `root`, made (with `root`) when missing. None when it cannot be
// made safely: `root` or the folder is a link, not a folder, or someone else's. The folder is
// removed when the process ends normally (returns from main, or calls exit()) while it is empty.
std::optional<std::filesystem::path> ofThisProcess(const std::filesystem::path& root = defaultRoot());

// Where this user's sockets go: $XDG_RUNTIME_DIR/parlanscribe when that variable names a folder of
// ours that others cannot write to, else defaultRoot().
std::filesystem::path socketFolderPath();

// The folder of socketFolderPath(), which no one else may enter or change: made (0700) when
// missing, closed to others when it is open; none when it cannot be made safely (a link, not a
// folder, or someone else's).
std::optional<std::filesystem::path> socketFolder();

// Removes our files (named with kFilePrefix, regular, owned by us) from the folders of processes
// that have ended, and those folders when that empties them. Running processes' folders, other
// names, links and other users' files are left alone. Returns how many files went.
std::size_t removeStale(const std::filesystem::path& root = defaultRoot());

}  // namespace ScratchFolder
