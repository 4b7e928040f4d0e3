#include "flags/flags.hpp"

#include <cstdlib>

#include "core/writer.hpp"
#include "output/color.hpp"

namespace kov::flags {

bool StdoutIsCharDevice() { return core::IsCharDevice(1); }

bool ShouldUseColor(bool noColor, const std::string& output) {
  return output::ColorWanted(noColor, output, StdoutIsTerminal && StdoutIsTerminal());
}

}  // namespace kov::flags
