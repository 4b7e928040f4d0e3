/*
 * Answers whether standard output is a terminal by checking descriptor 1 as a character device. It
 * forwards the colour decision to output::ColorWanted, filling in the terminal state when the
 * caller omits it.
 */
#include "flags/flags.hpp"

#include <cstdlib>

#include "core/writer.hpp"
#include "output/color.hpp"

namespace kov::flags {

bool StdoutIsCharDevice() { return core::IsCharDevice(1); }

bool ShouldUseColor(bool noColor, const std::string& output, bool stdoutIsTerminal) {
  return output::ColorWanted(noColor, output, stdoutIsTerminal);
}

bool ShouldUseColor(bool noColor, const std::string& output) {
  return ShouldUseColor(noColor, output, StdoutIsCharDevice());
}

}  // namespace kov::flags
