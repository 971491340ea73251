#pragma once

#include <sys/types.h>

// Root ignores file permissions. While this lives, a process running as root
// acts as the user "nobody", so read-only files and directories are really
// read-only; for any other user it changes nothing.
class UnprivilegedScope {
public:
    UnprivilegedScope();
    ~UnprivilegedScope();
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

    // False only when the switch away from root failed.
    bool isEffective() const;

private:
    bool switched = false;
    bool failed = false;
    uid_t savedUid = 0;
    gid_t savedGid = 0;
};
