// The `ci` commands: pipelines and jobs of the current repository.
#include "cli/commands.hpp"
#include "cmdtree/flag.hpp"
#include "errors/kov_error.hpp"
#include "interactive/interactive.hpp"

namespace kov::cli {

namespace {

bool ciCancelYes = false;  // --yes of `ci cancel`

// A pipeline or job identifier: a signed decimal; otherwise the
// invalid-input error "invalid <what> ID: <why>".
core::Result<std::int64_t> parseID(const std::string& text, const std::string& what) {
  auto n = cmdtree::ParseGoInt(text, 10);
  if (n) return *n;
  auto err = errors::New(errors::ErrorTypeInvalidInput, "invalid " + what + " ID: " + n.err().what());
  err->WithSuggestion("Check the value of 'id'");
  err->WithContext("field", "id");
  return core::Error(err);
}

}  // namespace

core::Error runCIStatus(Command& cmd, const Args& args) { return notAvailable("ci status"); }

core::Error runCIList(Command& cmd, const Args& args) { return notAvailable("ci list"); }

core::Error runCIView(Command& cmd, const Args& args) { return notAvailable("ci view"); }

core::Error runCITrigger(Command& cmd, const Args& args) { return notAvailable("ci trigger"); }

core::Error runCICancel(Command& cmd, const Args& args) {
  auto id = parseID(args.at(0), "pipeline");
  if (!id) return id.err();
  if (!ciCancelYes) {
    auto go = proceedAfter(cmd, interactive::New().ConfirmCICancel(*id));
    if (!go) return go.err();
    if (!*go) return {};
  }
  return notAvailable("ci cancel");
}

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
