// Writing output files in folders that other users can write to (a shared, sticky /tmp): what stands
// at the path a file is about to be written to, and the calls that write it without ever following a
// symbolic link planted there. Paths are UTF-8; error codes are the system's (errno on POSIX, the
// Win32 last error on Windows) and systemErrorText() turns them into the system's own words.
#pragma once
#include <string>

namespace platform {

enum class PathEntry {
    Missing,       // nothing at the path
    Present,       // a file, folder or other entry that is not a symbolic link
    OwnLink,       // a symbolic link owned by this process's user
    ForeignLink,   // a symbolic link owned by another user, or whose owner cannot be told
};

struct OutputPathLook
{
    PathEntry entry = PathEntry::Missing;
    bool dangling = false;   // a link whose target does not exist
    int errorCode = 0;       // non-zero when the path could not be looked at (entry is then Missing)
};

// Looks at the path itself, not at what a final link points to.
OutputPathLook lookAtOutputPath(const std::string &path);

// Creates a new file for writing; fails (EEXIST, or the Win32 equivalent) when any entry, a dangling
// link included, is at the path already, so it never writes through a link. ownerOnly: readable and
// writable by the owner only; otherwise the system's default for new files (0666 less the umask).
// Returns a C runtime descriptor (close() / _close()), or -1 with *errorCode set.
int createNewFile(const std::string &path, bool ownerOnly, int *errorCode);

// Opens a file for appending, created when missing, refusing a symbolic link at the path (ELOOP).
// Returns a C runtime descriptor, or -1 with *errorCode set.
int openForAppendNoFollow(const std::string &path, int *errorCode);

// Gives the open file `descriptor` the permission bits of the existing file `model` (POSIX; nothing on
// Windows, where a replaced file's access comes from its folder).
void copyPermissions(int descriptor, const std::string &model);

// Writes what the system holds of the open file to its disk; a file system that cannot (a pipe, some
// virtual ones) is not a failure. True on failure, with *errorCode set (a full disk shows here on file
// systems that allot room late).
bool flushToDisk(int descriptor, int *errorCode);

// Puts the file `from` in the place of `to` in one step, whatever entry is at `to` (a link there is
// itself replaced, never its target). True on failure, with *errorCode set.
bool replaceFile(const std::string &from, const std::string &to, int *errorCode);

// The system's text for an error code ("No space left on device").
std::string systemErrorText(int errorCode);

} // namespace platform
