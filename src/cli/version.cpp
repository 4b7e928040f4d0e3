// The `version` command: what this build is, on standard error.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "core/gofmt.hpp"
#include "version/version.hpp"

namespace kov::cli {

namespace {

struct VersionOptions {};

// Writes three lines through the command's Print: the version, the compiler, and the lower-cased
// target. It always returns an empty error.
core::Error runVersion(commands::Local& r, const VersionOptions&) {
  Command& cmd = *r.command;
  std::string target(version::Target());
  // Lower-cases ASCII capitals only, byte by byte, and leaves other bytes as they are. For
  // example, "Linux-X86_64" becomes "linux-x86_64".
  for (auto& c : target) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  cmd.Print(core::Sprintf("kov version %s\n", version::Version()));
  cmd.Print(core::Sprintf("  built with %s\n", version::Compiler()));
  cmd.Print(core::Sprintf("  built for %s\n", target));
  return {};
}

}  // namespace

std::unique_ptr<Command> newVersionCommand(const Factory& f) {
  return Declare<VersionOptions>(f, {.use = "version", .shortText = "Show kov version information", .local = runVersion});
}

}  // namespace kov::cli
