// How this system names the files of programs and loadable modules, for texts that name such a file: the
// INMOD module in a FastLoad script, the filter of a dialog that looks for a program.
#pragma once

namespace platform {

// "" on POSIX, ".exe" on Windows.
const char *programSuffix();
// ".so" on POSIX, ".dll" on Windows.
const char *loadableModuleSuffix();
// The file-dialog pattern that matches every file: "*" on POSIX, where most programs have no dot and
// "*.*" would hide them; "*.*" on Windows.
const char *allFilesPattern();

} // namespace platform
