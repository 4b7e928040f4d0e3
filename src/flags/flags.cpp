#include "flags/flags.hpp"

#include <cstdlib>

#include "core/writer.hpp"
#include "output/color.hpp"

namespace kov::flags {

bool StdoutIsCharDevice() { return core::IsCharDevice(1); }

bool ShouldUseColor(bool stdoutIsTerminal) { return output::ColorWanted(NoColor, Output, stdoutIsTerminal); }

bool ShouldUseColor() { return ShouldUseColor(StdoutIsCharDevice()); }

}  // namespace kov::flags
