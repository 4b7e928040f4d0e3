// The `status` command: the repository that detection finds.
#include "cli/commands.hpp"

namespace kov::cli {

core::Error runStatus(Command& cmd, const Args& args) { return notAvailable("status"); }

std::unique_ptr<Command> newStatusCommand() {
  return newCommand("status", "Show current repository status", runStatus, {}, {"st"});
}

}  // namespace kov::cli
