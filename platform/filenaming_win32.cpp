#include "filenaming.h"

namespace platform {

const char *programSuffix() { return ".exe"; }
const char *loadableModuleSuffix() { return ".dll"; }
const char *allFilesPattern() { return "*.*"; }

} // namespace platform
