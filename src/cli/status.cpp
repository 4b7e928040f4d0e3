// The `status` command: the repository that detection finds.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "cli/runner.hpp"
#include "core/gofmt.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

// Detection only: no connection, so it never asks for a host.
core::Error runStatus(Command& cmd, const Args& args) {
  return runAppCommandWithAuthRecovery(newCommandSession(&cmd), "status",
                                       [&](const core::Context& ctx, app::App& a) -> core::Error {
                                         auto st = executor::ExecuteStatus(ctx, a);
                                         if (!st) return st.err();
                                         Connected r(ctx, a);
                                         std::string text = core::Sprintf(
                                             "Repository Status:\n\n  Owner:    %s\n  Repo:     %s\n", st->Owner, st->Repo);
                                         if (!st->Remote.empty()) text += core::Sprintf("  Remote:   %s\n", st->Remote);
                                         if (!st->Platform.empty()) text += core::Sprintf("  Platform: %s\n", st->Platform);
                                         r.out(text + "\n");
                                         return {};
                                       });
}

std::unique_ptr<Command> newStatusCommand() {
  return newCommand("status", "Show current repository status", runStatus, {}, {"st"});
}

}  // namespace kov::cli
