#include "flags/flags.hpp"

#include <cstdlib>

#include "core/writer.hpp"
#include "output/color.hpp"

namespace kov::flags {

bool StdoutIsCharDevice() { return core::IsCharDevice(1); }

bool ShouldUseColor() {
  return output::ColorWanted(NoColor, Output, StdoutIsTerminal && StdoutIsTerminal());
}

}  // namespace kov::flags
