#include "flags/flags.hpp"

#include <cstdlib>

#include "core/writer.hpp"

namespace kov::flags {

bool StdoutIsCharDevice() { return core::IsCharDevice(1); }

bool ShouldUseColor() {
  if (NoColor) return false;
  if (Output == "json" || Output == "yaml") return false;
  if (const char* v = std::getenv("NO_COLOR"); v != nullptr && *v != '\0') return false;
  return StdoutIsTerminal && StdoutIsTerminal();
}

}  // namespace kov::flags
