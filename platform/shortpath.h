// The short form of a directory path, for places that cannot take blanks or long names (the INMOD
// module path inside a FastLoad script). Windows: the 8.3 short path of an existing directory;
// POSIX: the directory itself. Paths are UTF-8. When no short form can be had (the directory does not
// exist, short names are disabled), the path is returned unchanged.
#pragma once
#include <string>

namespace platform {

std::string shortPathOfDirectory(const std::string &directory);

} // namespace platform
