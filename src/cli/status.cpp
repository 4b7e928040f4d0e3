// The `status` command: the repository that detection finds.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "cli/runner.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

// Detection only: no connection, so it never asks for a host. The record
// goes through the printer of the output format (text by default).
core::Error runStatus(Command& cmd, const Args& args) {
  return runAppCommandWithAuthRecovery(newCommandSession(&cmd), "status",
                                       [&](const core::Context& ctx, app::App& a) -> core::Error {
                                         Connected r(ctx, a);
                                         return r.print(executor::ExecuteStatus(ctx, a), &output::Printer::PrintStatus);
                                       });
}

std::unique_ptr<Command> newStatusCommand() {
  return newCommand("status", "Show current repository status", runStatus, {}, {"st"});
}

}  // namespace kov::cli
