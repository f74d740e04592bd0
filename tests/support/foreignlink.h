// A symbolic link that belongs to another user, as another user of a shared folder would plant one:
// made here, then handed to another id with lchown (which needs the right to: root, or CAP_CHOWN).
// For the host's test programs, which run on POSIX systems only.
#pragma once
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

// True when the link stands and belongs to another id; false with *why set when this machine does not
// allow it (the caller then skips with that message).
inline bool makeForeignLink(const std::string &target, const std::string &link, std::string *why)
{
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        *why = "cannot make the symbolic link " + link;
        return false;
    }
    const uid_t other = ::geteuid() == 4242 ? 4243 : 4242;
    if (::lchown(link.c_str(), other, other) != 0) {
        ::unlink(link.c_str());
        *why = "this machine does not let the test give a link to another user (lchown needs the right to)";
        return false;
    }
    return true;
}

} // namespace testsupport
