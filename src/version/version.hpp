#pragma once
// What this build is: set by the build system.
#include <string_view>

namespace kov::version {

std::string_view Version();
std::string_view Compiler();
std::string_view Target();

}  // namespace kov::version
