/*
 * Hands out the three build macros as string views over their literals.
 */
#include "version/version.hpp"

namespace kov::version {

std::string_view Version() { return KOV_VERSION; }
std::string_view Compiler() { return KOV_COMPILER; }
std::string_view Target() { return KOV_TARGET; }

}  // namespace kov::version
