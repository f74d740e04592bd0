#include "filenaming.h"

namespace platform {

const char *programSuffix() { return ""; }
const char *loadableModuleSuffix() { return ".so"; }
const char *allFilesPattern() { return "*"; }

} // namespace platform
