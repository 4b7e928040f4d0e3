// The `ci` commands: pipelines and jobs of the current repository.
#include "cli/commands.hpp"

namespace kov::cli {

namespace {

bool ciCancelYes = false;  // --yes of `ci cancel`

}  // namespace

core::Error runCIStatus(Command& cmd, const Args& args) { return notAvailable("ci status"); }

core::Error runCIList(Command& cmd, const Args& args) { return notAvailable("ci list"); }

core::Error runCIView(Command& cmd, const Args& args) { return notAvailable("ci view"); }

core::Error runCITrigger(Command& cmd, const Args& args) { return notAvailable("ci trigger"); }

core::Error runCICancel(Command& cmd, const Args& args) { return notAvailable("ci cancel"); }

core::Error runCIRetry(Command& cmd, const Args& args) { return notAvailable("ci retry"); }

core::Error runCILogs(Command& cmd, const Args& args) { return notAvailable("ci logs"); }

std::unique_ptr<Command> newCICommand() {
  auto ci = newCommand("ci", "Manage CI/CD pipelines");
  ci->AddCommand(newCommand("status [ref]", "Show CI status for a branch/ref", runCIStatus));

  auto list = newCommand("list", "List CI/CD pipelines", runCIList, {}, {"ls"});
  list->Flags().IntP("limit", "l", 20, "Maximum number of pipelines to list");
  ci->AddCommand(std::move(list));

  ci->AddCommand(newCommand("view <id>", "View a specific pipeline", runCIView, cmdtree::ExactArgs(1), {"show"}));
  ci->AddCommand(newCommand("trigger [ref]", "Trigger a new pipeline", runCITrigger));

  auto cancel = newCommand("cancel <id>", "Cancel a running pipeline", runCICancel, cmdtree::ExactArgs(1));
  cancel->Flags().BoolVarP(&ciCancelYes, "yes", "y", false, "skip confirmation");
  ci->AddCommand(std::move(cancel));

  ci->AddCommand(newCommand("retry <id>", "Retry a failed pipeline", runCIRetry, cmdtree::ExactArgs(1)));
  ci->AddCommand(newCommand("logs <job-id>", "View logs for a job", runCILogs, cmdtree::ExactArgs(1)));
  return ci;
}

}  // namespace kov::cli
