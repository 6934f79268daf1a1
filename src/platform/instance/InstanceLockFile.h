#pragma once

#include "base/FileDescriptor.h"

#include <optional>
#include <string>

// Takes the instance lock file in the user's own data folder. Only a lock provably the user's own
// (a regular file of the user's with no other name) is ever written to. Whatever else stands in
// its place (a pipe, a link, a folder, another user's file, a file with a second name) is set
// aside within the folder, never followed or changed, and a private lock is made in its place,
// unless a running copy holds it: that copy is then the running one, whoever it runs as. Qt-free.
class InstanceLockFile final {
public:
    enum class Standing {
        Taken,     // `lock` holds it
        Held,      // another process holds it
        Unusable,  // neither; `reason` says why
    };
    // Why something was set aside.
    enum class Aside {
        NotAFile,          // a pipe, a link, a folder
        NotTheUsersAlone,  // another user's file, or one with a second name
    };
    struct Outcome {
        Standing standing = Standing::Unusable;
        FileDescriptor lock;                     // Taken
        bool heldByAnotherUser = false;          // Held: the file is another user's
        std::optional<std::string> keptAsideAs;  // the name the stand-in was kept under, in the same folder
        Aside aside = Aside::NotAFile;
        std::string reason;  // Unusable: the system's reason, in English
    };

    // Takes the lock at `path`, made when missing.
    static Outcome take(const std::string& path);
};
