/*
 * Writes result text to the session's output and notices to its error stream, both through
 * SafeText, ignoring write errors.
 */
#include "commands/local.hpp"

#include "core/terminal_text.hpp"

namespace kov::commands {

void Local::out(std::string_view text) const { (void)session.Streams()->Out->Write(core::SafeText(text)); }

void Local::notice(std::string_view line) const {
  (void)session.Streams()->ErrOut->Write(core::SafeText(line) + "\n");
}

}  // namespace kov::commands
