#include "objectname.h"

namespace platform {

std::string posixObjectName(const std::string &name)
{
    std::string posix;
    posix.reserve(name.size() + 1);
    posix.push_back('/');
    for (char c : name)
        posix.push_back(c == '\\' || c == '/' ? '_' : c);
    return posix;
}

} // namespace platform
