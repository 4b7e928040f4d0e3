#pragma once
// The command kit: one way to declare a repository or platform command.
//
// A command is an options record (its flag values and arguments, nothing in
// namespace variables), a declaration of its flags, the checks and
// questions that come before any connection, and its connected work:
//
//   // commands/pr.cpp
//   core::Error RunPRView(Connected& r, const NumberOptions& o) {
//     return r.print(executor::ExecutePRView(r.ctx, r.app, o.Number), &output::Printer::PrintPR);
//   }
//   // cli/pr.cpp
//   group->AddCommand(Declare<NumberOptions>(f, {.use = "view <number>", .shortText = "View pull request details",
//                                             .args = cmdtree::ExactArgs(1), .aliases = {"show"},
//                                             .number = "PR", .work = commands::RunPRView}));
//
// The options records and the work functions live in the command layer
// (commands/): a command file here declares the flags, the argument rules,
// the checks and the confirmations, and names the work.
//
// f is the command line's factory (cli/factory.hpp), which the group's
// constructor was given: the questions, the App and the recovery of the
// command go through it.
//
// Running it: the number argument is parsed ("invalid PR number format"),
// prepare and confirm run, then the work runs through the common runner
// (authentication recovery, a fresh App for the command's session,
// EnsureConnected). The terminal UI fills the same options record and calls
// the same work function with its own App (tui/actions*.cpp).
//
// The templates here only wrap the options' type away: the steps of a run
// are compiled once, in kit.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/app.hpp"
#include "cli/commands.hpp"
#include "cli/factory.hpp"
#include "cli/runner.hpp"
#include "cmdtree/flag.hpp"
#include "commands/connected.hpp"
#include "commands/local.hpp"
#include "core/context.hpp"
#include "core/result.hpp"
#include "interactive/interactive.hpp"
#include "output/printer.hpp"
#include "prompt/prompt.hpp"

namespace kov::cli {

using commands::Connected;
using commands::NumberOptions;

// A pull-request, issue or project number: a signed decimal; otherwise the
// invalid-input error "invalid <kind> number format".
core::Result<std::int64_t> parseNumber(const std::string& text, const std::string& kind);

template <class Opts>
using Work = std::function<core::Error(Connected& r, const Opts& o)>;

// The questions and confirmations of a command on the session's streams,
// and the factory its work reaches the outside through.
class Asker {
 public:
  Asker(const Factory& f, app::SessionPtr session) : factory_(&f), session_(std::move(session)) {}
  // One question through the factory's askOne.
  core::Error ask(const prompt::Prompt& p, prompt::Answer& answer, prompt::AskOptions opts = {}) const;
  // The yes/no questions before destructive actions.
  interactive::Interactive confirmations() const;
  const app::SessionPtr& session() const { return session_; }
  const Factory& factory() const { return *factory_; }

 private:
  const Factory* factory_;
  app::SessionPtr session_;
};

// Runs a command's connected work through the runner with authentication
// recovery on the session: EnsureConnected (unless connect is false: the
// App as detection leaves it), then work. name is the command's name ("pr
// view").
core::Error RunConnected(const Factory& f, const app::SessionPtr& session, const std::string& name,
                         const std::function<core::Error(Connected& r)>& work, bool connect = true);

// The same with a command's options.
template <class Opts>
core::Error RunCommand(const Factory& f, const app::SessionPtr& session, const std::string& name, const Opts& opts,
                       const Work<Opts>& work, bool connect = true) {
  return RunConnected(f, session, name, [&](Connected& r) { return work(r, opts); }, connect);
}

// The declaration of one command.
template <class Opts>
struct CommandSpec {
  std::string use;
  std::string shortText;
  cmdtree::PositionalArgs args;
  std::vector<std::string> aliases;
  // Binds the command's flags to the fields of its options.
  std::function<void(cmdtree::FlagSet& f, Opts& o)> flags;
  // Flags the command cannot run without.
  std::vector<std::string> required;
  // When set, the first argument is the options' Number, of this kind
  // ("PR", "issue").
  std::string number;
  // Checks of the arguments and flags, and questions, before connecting.
  std::function<core::Error(const Asker& ask, const Args& args, Opts& o)> prepare;
  // A confirmation; a "no" prints "Cancelled." and ends the command.
  std::function<core::Result<bool>(interactive::Interactive& confirm, const Opts& o)> confirm;
  Work<Opts> work;
  // False: work gets the App as detection leaves it, never asking for a
  // host or connecting (`status`).
  bool connects = true;
  // Instead of work: the work of a command that does not connect (it reads
  // and writes local state or prints), with the command's session.
  std::function<core::Error(commands::Local& r, const Opts& o)> local;
  // Instead of all of the above: a command that runs its own flow (the
  // prompted creations) with the factory and its options.
  std::function<core::Error(const Factory& f, Command& cmd, const Args& args, const Opts& o)> handle;
};

// A .prepare that stores the first argument in a field of the options:
// `.prepare = FirstArgInto(&OrgViewOptions::Name)`.
template <class Opts>
auto FirstArgInto(std::string Opts::*field) {
  return [field](const Asker&, const Args& args, Opts& o) {
    o.*field = args.at(0);
    return core::Error();
  };
}

// The .handle of a command whose work is not part of this build yet.
template <class Opts>
auto NotYet(std::string name) {
  return [name = std::move(name)](const Factory&, Command&, const Args&, const Opts&) { return notAvailable(name); };
}

// A .local of the command line's own work that needs the factory:
// `.local = WithFactory(f, RunLogin)`.
template <class Opts>
auto WithFactory(const Factory& f, core::Error (*run)(const Factory&, commands::Local&, const Opts&)) {
  return [fp = &f, run](commands::Local& r, const Opts& o) { return run(*fp, r, o); };
}

// The name of a command in log lines: its path without the program's name.
std::string commandName(Command& cmd);

// What Declare hands to the kit's one implementation: a spec whose options
// are behind a pointer, so that the steps of running a command are compiled
// once rather than for each options type.
struct ErasedSpec {
  const Factory* factory = nullptr;
  std::string use, shortText;
  cmdtree::PositionalArgs args;
  std::vector<std::string> aliases, required;
  std::string number;
  // A copy of the options as the flags left them, for one run.
  std::function<std::shared_ptr<void>()> snapshot;
  // The options' Number, or null when they have none.
  std::int64_t* (*numberOf)(void* opts) = nullptr;
  std::function<core::Error(const Asker&, const Args&, void* opts)> prepare;
  std::function<core::Result<bool>(interactive::Interactive&, const void* opts)> confirm;
  std::function<core::Error(Connected&, const void* opts)> work;
  bool connects = true;
  std::function<core::Error(commands::Local&, const void* opts)> local;
  std::function<core::Error(const Factory&, Command&, const Args&, const void* opts)> handle;
};
std::unique_ptr<Command> declareErased(ErasedSpec spec, const std::function<void(cmdtree::FlagSet&)>& bindFlags);

// Builds the command a spec declares; its options live with the command,
// and it runs with f.
template <class Opts>
std::unique_ptr<Command> Declare(const Factory& f, CommandSpec<Opts> spec) {
  auto opts = std::make_shared<Opts>();
  ErasedSpec e{.factory = &f,
               .use = std::move(spec.use), .shortText = std::move(spec.shortText), .args = std::move(spec.args),
               .aliases = std::move(spec.aliases), .required = std::move(spec.required),
               .number = std::move(spec.number)};
  e.snapshot = [opts]() -> std::shared_ptr<void> { return std::make_shared<Opts>(*opts); };
  if constexpr (std::is_base_of_v<NumberOptions, Opts>) {
    e.numberOf = [](void* o) -> std::int64_t* { return &static_cast<Opts*>(o)->Number; };
  }
  if (spec.prepare) {
    e.prepare = [f = std::move(spec.prepare)](const Asker& a, const Args& args, void* o) {
      return f(a, args, *static_cast<Opts*>(o));
    };
  }
  if (spec.confirm) {
    e.confirm = [f = std::move(spec.confirm)](interactive::Interactive& c, const void* o) {
      return f(c, *static_cast<const Opts*>(o));
    };
  }
  if (spec.work) {
    e.work = [f = std::move(spec.work)](Connected& r, const void* o) { return f(r, *static_cast<const Opts*>(o)); };
  }
  e.connects = spec.connects;
  if (spec.local) {
    e.local = [f = std::move(spec.local)](commands::Local& r, const void* o) {
      return f(r, *static_cast<const Opts*>(o));
    };
  }
  if (spec.handle) {
    e.handle = [h = std::move(spec.handle)](const Factory& deps, Command& c, const Args& args, const void* o) {
      return h(deps, c, args, *static_cast<const Opts*>(o));
    };
  }
  std::function<void(cmdtree::FlagSet&)> bind;
  if (spec.flags) bind = [&](cmdtree::FlagSet& f) { spec.flags(f, *opts); };
  return declareErased(std::move(e), bind);
}

}  // namespace kov::cli
