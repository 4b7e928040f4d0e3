// The `ci` commands: pipelines and jobs of the current repository. Their
// executors detect the platform and connect by themselves, so these
// commands never ask for a host.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "cmdtree/flag.hpp"
#include "commands/ci.hpp"
#include "errors/kov_error.hpp"
#include "interactive/interactive.hpp"

namespace kov::cli {

using namespace commands;  // the options and the work of these commands

namespace {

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

// Runs a CI command's work through the runner, without EnsureConnected:
// the executors detect and connect.
template <class Opts>
core::Error runCI(const Factory& f, Command& cmd, const app::SessionPtr& session, const Opts& o,
                  const Work<Opts>& work) {
  return runAppCommandWithAuthRecovery(f, session, commandName(cmd),
                                       [&](const core::Context& ctx, app::App& a) -> core::Error {
                                         Connected r(ctx, a);
                                         return work(r, o);
                                       });
}

// A command on an optional ref (the first argument).
template <class Work>
auto withRef(Work work) {
  return [work](const Factory& f, Command& cmd, const Args& args, const CIRefOptions& in) -> core::Error {
    CIRefOptions o = in;
    o.Ref = args.empty() ? "" : args[0];
    return runCI<CIRefOptions>(f, cmd, newCommandSession(&cmd), o, work);
  };
}

// A command on an identifier; what names it in the parse error.
template <class Work>
auto withID(std::string what, Work work, bool confirmCancel = false) {
  return [what, work, confirmCancel](const Factory& f, Command& cmd, const Args& args,
                                     const CIIDOptions& in) -> core::Error {
    CIIDOptions o = in;
    auto id = parseID(args.at(0), what);
    if (!id) return id.err();
    o.ID = *id;
    Asker asker(f, newCommandSession(&cmd));
    if (confirmCancel && !o.Yes) {
      auto go = proceedAfter(cmd, asker.confirmations().ConfirmCICancel(o.ID));
      if (!go) return go.err();
      if (!*go) return {};
    }
    return runCI<CIIDOptions>(f, cmd, asker.session(), o, work);
  };
}

}  // namespace

std::unique_ptr<Command> newCICommand(const Factory& f) {
  auto ci = newCommand("ci", "Manage CI/CD pipelines");
  ci->AddCommand(Declare<CIRefOptions>(f,
      {.use = "status [ref]", .shortText = "Show CI status for a branch/ref", .handle = withRef(RunCIStatus)}));

  ci->AddCommand(Declare<CIListOptions>(f,
      {.use = "list",
       .shortText = "List CI/CD pipelines",
       .aliases = {"ls"},
       .flags = [](cmdtree::FlagSet& f,
                   CIListOptions& o) { f.IntVarP(&o.Limit, "limit", "l", 20, "Maximum number of pipelines to list"); },
       .handle = [](const Factory& f, Command& cmd, const Args&, const CIListOptions& o) {
         return runCI<CIListOptions>(f, cmd, newCommandSession(&cmd), o, RunCIList);
       }}));

  ci->AddCommand(Declare<CIIDOptions>(f, {.use = "view <id>",
                                       .shortText = "View a specific pipeline",
                                       .args = cmdtree::ExactArgs(1),
                                       .aliases = {"show"},
                                       .handle = withID("pipeline", RunCIView)}));
  ci->AddCommand(Declare<CIRefOptions>(f,
      {.use = "trigger [ref]", .shortText = "Trigger a new pipeline", .handle = withRef(RunCITrigger)}));

  ci->AddCommand(Declare<CIIDOptions>(f,
      {.use = "cancel <id>",
       .shortText = "Cancel a running pipeline",
       .args = cmdtree::ExactArgs(1),
       .flags = [](cmdtree::FlagSet& f, CIIDOptions& o) { f.BoolVarP(&o.Yes, "yes", "y", false, "skip confirmation"); },
       .handle = withID("pipeline", RunCICancel, true)}));

  ci->AddCommand(Declare<CIIDOptions>(f, {.use = "retry <id>",
                                       .shortText = "Retry a failed pipeline",
                                       .args = cmdtree::ExactArgs(1),
                                       .handle = withID("pipeline", RunCIRetry)}));
  ci->AddCommand(Declare<CIIDOptions>(f, {.use = "logs <job-id>",
                                       .shortText = "View logs for a job",
                                       .args = cmdtree::ExactArgs(1),
                                       .handle = withID("job", RunCILogs)}));
  return ci;
}

}  // namespace kov::cli
