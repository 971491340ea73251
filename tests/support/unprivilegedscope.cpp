#include "unprivilegedscope.h"

#include <unistd.h>

namespace {
const uid_t nobodyUid = 65534;
const gid_t nogroupGid = 65534;
} // namespace

UnprivilegedScope::UnprivilegedScope()
    : savedUid(geteuid())
    , savedGid(getegid())
{
    if (savedUid != 0)
        return;
    // Group first: once the user is no longer root it may not change groups.
    if (setegid(nogroupGid) != 0 || seteuid(nobodyUid) != 0) {
        failed = true;
        (void)setegid(savedGid);
        return;
    }
    switched = true;
}

UnprivilegedScope::~UnprivilegedScope()
{
    if (!switched)
        return;
    (void)seteuid(savedUid);
    (void)setegid(savedGid);
}

bool UnprivilegedScope::isEffective() const
{
    return !failed;
}
