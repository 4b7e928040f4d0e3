// The `status` command: the repository that detection finds.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/status.hpp"

namespace kov::cli {

// Detection only: no connection, so it never asks for a host.
std::unique_ptr<Command> newStatusCommand(const Factory& f) {
  using commands::StatusOptions;
  return Declare<StatusOptions>(f,
      {.use = "status",
       .shortText = "Show current repository status",
       .aliases = {"st"},
       .work = commands::RunStatus,
       .connects = false});
}

}  // namespace kov::cli
