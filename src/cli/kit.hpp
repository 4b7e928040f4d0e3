#pragma once
// The command kit: one way to declare a repository or platform command.
//
// A command is an options record (its flag values and arguments, nothing in
// namespace variables), a declaration of its flags, the checks and
// questions that come before any connection, and its connected work:
//
//   struct PRViewOptions : NumberOptions {};
//   core::Error RunPRView(Connected& r, const PRViewOptions& o) {
//     return r.print(executor::ExecutePRView(r.ctx, r.app, o.Number), &output::Printer::PrintPR);
//   }
//   group->AddCommand(Declare<PRViewOptions>({.use = "view <number>", .shortText = "View pull request details",
//                                             .args = cmdtree::ExactArgs(1), .aliases = {"show"},
//                                             .number = "PR", .work = RunPRView}));
//
// Running it: the number argument is parsed ("invalid PR number format"),
// prepare and confirm run, then the work runs through the common runner
// (authentication recovery, a fresh App for the command's session,
// EnsureConnected). The terminal UI fills the same options record and calls
// the same work function with its own App.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/app.hpp"
#include "cli/commands.hpp"
#include "cli/runner.hpp"
#include "cmdtree/flag.hpp"
#include "commands/local.hpp"
#include "core/context.hpp"
#include "core/result.hpp"
#include "interactive/interactive.hpp"
#include "output/printer.hpp"
#include "prompt/prompt.hpp"

namespace kov::cli {

// The options of a command whose first argument is an item's number.
struct NumberOptions {
  std::int64_t Number = 0;
};

// What the connected work of a command gets: the context, the connected
// App, and the session's streams to write to.
class Connected {
 public:
  Connected(const core::Context& ctx, app::App& a) : ctx(ctx), app(a) {}
  const core::Context& ctx;
  app::App& app;

  // A result text ("✓ Issue #3 closed\n") on the session's output. It may
  // quote a server, so it is written without control characters or escape
  // sequences (line feeds and tabs kept) and with the run's secrets masked.
  void out(std::string_view text) const;
  // Content written for the user to keep (a diff): byte for byte when the
  // output is a file or a pipe, cleaned as out() cleans it on a terminal.
  void content(std::string_view text) const;
  // An informational line ("Using repository: ...") on the session's error
  // stream, so that results stay parseable in every output format; cleaned
  // as out() cleans it.
  void notice(std::string_view line) const;
  // The App's printer (the session's output format).
  output::Printer& printer() const { return *app.GetPrinter(); }
  // An executor's records through a printer method, or its error.
  template <class T>
  core::Error print(const core::Result<T>& result, void (output::Printer::*method)(const T&)) const {
    if (!result) return result.err();
    (printer().*method)(*result);
    return {};
  }
};

template <class Opts>
using Work = std::function<core::Error(Connected& r, const Opts& o)>;

// The questions and confirmations of a command on the session's streams.
class Asker {
 public:
  explicit Asker(app::SessionPtr session) : session_(std::move(session)) {}
  // One question through the command line's askOne.
  core::Error ask(const prompt::Prompt& p, prompt::Answer& answer, prompt::AskOptions opts = {}) const;
  // The yes/no questions before destructive actions.
  interactive::Interactive confirmations() const;
  const app::SessionPtr& session() const { return session_; }

 private:
  app::SessionPtr session_;
};

// Runs a command's connected work with its options: through the runner with
// authentication recovery on the session, EnsureConnected (unless connect
// is false: the App as detection leaves it), then work. name is the
// command's name ("pr view").
template <class Opts>
core::Error RunCommand(const app::SessionPtr& session, const std::string& name, const Opts& opts,
                       const Work<Opts>& work, bool connect = true) {
  return runAppCommandWithAuthRecovery(session, name, [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (connect) {
      if (auto err = EnsureConnected(a)) return err;
    }
    Connected r(ctx, a);
    return work(r, opts);
  });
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
  // prompted creations) with its options.
  std::function<core::Error(Command& cmd, const Args& args, const Opts& o)> handle;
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
  return [name = std::move(name)](Command&, const Args&, const Opts&) { return notAvailable(name); };
}

// The name of a command in log lines: its path without the program's name.
std::string commandName(Command& cmd);

// Builds the command a spec declares; its options live with the command.
template <class Opts>
std::unique_ptr<Command> Declare(CommandSpec<Opts> spec) {
  auto opts = std::make_shared<Opts>();
  auto cmd = newCommand(spec.use, spec.shortText, {}, spec.args, spec.aliases);
  if (spec.flags) spec.flags(cmd->Flags(), *opts);
  for (const auto& name : spec.required) (void)cmd->MarkFlagRequired(name);  // each was just declared
  cmd->RunE = [opts, spec = std::move(spec)](Command& c, const Args& args) -> core::Error {
    Opts o = *opts;
    if (spec.handle) return spec.handle(c, args, o);
    if constexpr (std::is_base_of_v<NumberOptions, Opts>) {
      if (!spec.number.empty()) {
        auto n = parseNumber(args.at(0), spec.number);
        if (!n) return n.err();
        o.Number = *n;
      }
    }
    Asker asker(newCommandSession(&c));
    if (spec.prepare) {
      if (auto err = spec.prepare(asker, args, o)) return err;
    }
    if (spec.confirm) {
      auto confirm = asker.confirmations();
      auto go = proceedAfter(c, spec.confirm(confirm, o));
      if (!go) return go.err();
      if (!*go) return {};
    }
    if (spec.local) {
      commands::Local r(*asker.session(), &c);
      return spec.local(r, o);
    }
    return RunCommand<Opts>(asker.session(), commandName(c), o, spec.work, spec.connects);
  };
  return cmd;
}

}  // namespace kov::cli
