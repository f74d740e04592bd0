#include "shortpath.h"

namespace platform {

std::string shortPathOfDirectory(const std::string &directory)
{
    return directory;
}

} // namespace platform
