// Names of named kernel objects. The product names its objects as the Windows kernel expects them
// (for example "Global\S_OmbrixTeradata_8812412384_3_Event"); on POSIX the same object lives under
// posixObjectName(name).
#pragma once
#include <string>

namespace platform {

// The POSIX form of a kernel object name: "/" followed by the name, with every backslash (not allowed
// inside a POSIX name) replaced by an underscore:
//   "OmbrixTeradata_1_2"                  -> "/OmbrixTeradata_1_2"
//   "Global\S_OmbrixTeradata_1_2_Event"   -> "/Global_S_OmbrixTeradata_1_2_Event"
// A slash inside the name is replaced the same way, so a name can never reach a nested path.
std::string posixObjectName(const std::string &name);

} // namespace platform
