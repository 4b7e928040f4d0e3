// The `version` command: what this build is, on standard error.
#include "cli/commands.hpp"
#include "core/gofmt.hpp"
#include "version/version.hpp"

namespace kov::cli {

core::Error runVersion(Command& cmd, const Args& args) {
  std::string target(version::Target());
  for (auto& c : target) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  cmd.Print(core::Sprintf("kov version %s\n", version::Version()));
  cmd.Print(core::Sprintf("  built with %s\n", version::Compiler()));
  cmd.Print(core::Sprintf("  built for %s\n", target));
  return {};
}

std::unique_ptr<Command> newVersionCommand() {
  return newCommand("version", "Show kov version information", runVersion);
}

}  // namespace kov::cli
