// The `ci` commands: pipelines and jobs of the current repository.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "cmdtree/flag.hpp"
#include "errors/kov_error.hpp"
#include "interactive/interactive.hpp"

namespace kov::cli {

namespace {

struct CICancelOptions {
  bool Yes = false;
};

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

core::Error runCICancel(Command& cmd, const Args& args, const CICancelOptions& o) {
  auto id = parseID(args.at(0), "pipeline");
  if (!id) return id.err();
  if (!o.Yes) {
    auto go = proceedAfter(cmd, Asker(newCommandSession(&cmd)).confirmations().ConfirmCICancel(*id));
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

  ci->AddCommand(Declare<CICancelOptions>(
      {.use = "cancel <id>", .shortText = "Cancel a running pipeline", .args = cmdtree::ExactArgs(1),
       .flags = [](cmdtree::FlagSet& f, CICancelOptions& o) {
         f.BoolVarP(&o.Yes, "yes", "y", false, "skip confirmation");
       },
       .handle = runCICancel}));

  ci->AddCommand(newCommand("retry <id>", "Retry a failed pipeline", runCIRetry, cmdtree::ExactArgs(1)));
  ci->AddCommand(newCommand("logs <job-id>", "View logs for a job", runCILogs, cmdtree::ExactArgs(1)));
  return ci;
}

}  // namespace kov::cli
