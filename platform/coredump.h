// Keeping a process that holds a clear password out of core files. A crash (or a signal such as
// SIGQUIT) would otherwise write the whole memory, the password with it, into a core file that may be
// readable by others or kept for ever.
//
// POSIX: Linux marks the process non-dumpable (prctl PR_SET_DUMPABLE 0): no core file is written, and
// other processes of the same user cannot read its memory or attach to it (the mark is dropped again when
// the process executes another program, so a child started later decides for itself). Other POSIX
// systems get a core-file size limit of 0, which the process's children inherit. Windows writes no core
// files of its own; its crash dumps are the user's error-reporting settings, so nothing is done there.
#pragma once

namespace platform {

// True when the process is now kept out of core files; false where the system refused or has no such
// mark (Windows).
bool excludeFromCoreDumps();

} // namespace platform
