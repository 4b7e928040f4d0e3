/*
 * Turns a command's declaration into a runnable command and holds the helpers those commands use
 * while running. declareErased builds the command and a RunE that takes the options for this run.
 * RunE either hands everything to a custom handler, or parses the number, runs prepare, asks for
 * confirmation, and then runs the work locally or connected through RunConnected. Asker ties the
 * Factory's question hook to the command's session streams, so a test's scripted answers reach
 * every prompt.
 */
#include "cli/kit.hpp"

#include "cli/cli.hpp"
#include "core/gofmt.hpp"
#include "errors/kov_error.hpp"

namespace kov::cli {

// Base 10 only: "7" gives 7, while "#7" with kind "issue" fails as "invalid issue number format",
// with a suggestion that quotes the text.
core::Result<std::int64_t> parseNumber(const std::string& text, const std::string& kind) {
  auto n = cmdtree::ParseGoInt(text, 10);
  if (n) return *n;
  auto err = errors::New(errors::ErrorTypeInvalidInput, core::Sprintf("invalid %s number format", kind));
  err->WithSuggestion(core::Sprintf("Check the value of '%s'", text));
  err->WithContext("field", text);
  err->WithContext("input", text);
  return core::Error(err);
}

core::Error Asker::ask(const prompt::Prompt& p, prompt::Answer& answer, prompt::AskOptions opts) const {
  const auto& io = session_->Streams();
  // IO is filled in only when the caller left it unset, so prompts read the session's input and
  // write to its prompt output.
  if (!opts.IO) opts.IO = prompt::Stdio{io->In, io->PromptOut()};
  return factory_->askOne(p, answer, opts);
}

interactive::Interactive Asker::confirmations() const {
  interactive::Interactive i;
  const auto& io = session_->Streams();
  i.Out = io->Out;
  i.IO = prompt::Stdio{io->In, io->PromptOut()};
  return i;
}

// With connect false, EnsureConnected is skipped and the work gets the App as the runner built it.
core::Error RunConnected(const Factory& f, const app::SessionPtr& session, const std::string& name,
                         const std::function<core::Error(Connected& r)>& work, bool connect) {
  return runAppCommandWithAuthRecovery(f, session, name, [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (connect) {
      if (auto err = EnsureConnected(f, a)) return err;
    }
    Connected r(ctx, a);
    return work(r);
  });
}

std::unique_ptr<Command> declareErased(ErasedSpec spec, const std::function<void(cmdtree::FlagSet&)>& bindFlags) {
  auto cmd = newCommand(spec.use, spec.shortText, {}, spec.args, spec.aliases);
  if (bindFlags) bindFlags(cmd->Flags());
  for (const auto& name : spec.required) (void)cmd->MarkFlagRequired(name);  // each was just declared
  cmd->RunE = [spec = std::move(spec)](Command& c, const Args& args) -> core::Error {
    // The options live in o for this run; the number, prepare, confirm and work steps all act on
    // the same object through o.get().
    auto o = spec.snapshot();
    const Factory& f = *spec.factory;
    // A handle takes over the whole run: no number parsing, prepare, confirmation or connection
    // happens here.
    if (spec.handle) return spec.handle(f, c, args, o.get());
    // The number is parsed only when both numberOf and the number label are set; args.at(0) relies
    // on the command's argument check having passed.
    if (spec.numberOf && !spec.number.empty()) {
      auto n = parseNumber(args.at(0), spec.number);
      if (!n) return n.err();
      *spec.numberOf(o.get()) = *n;
    }
    Asker asker(f, newCommandSession(&c));
    if (spec.prepare) {
      if (auto err = spec.prepare(asker, args, o.get())) return err;
    }
    if (spec.confirm) {
      auto confirm = asker.confirmations();
      // The confirmation result goes through proceedAfter; a "no" ends the run with no error and
      // nothing done.
      auto go = proceedAfter(c, spec.confirm(confirm, o.get()));
      if (!go) return go.err();
      if (!*go) return {};
    }
    // A local command never reaches RunConnected, so it needs no platform connection.
    if (spec.local) {
      commands::Local r(*asker.session(), &c);
      return spec.local(r, o.get());
    }
    // The runner gets the command path without the root word, e.g. "kov issue view" is named
    // "issue view".
    return RunConnected(f, asker.session(), commandName(c), [&](Connected& r) { return spec.work(r, o.get()); },
                        spec.connects);
  };
  return cmd;
}

std::string commandName(Command& cmd) {
  std::string path = cmd.CommandPath();
  auto space = path.find(' ');
  // A path with no space (the root alone) is returned whole.
  return space == std::string::npos ? path : path.substr(space + 1);
}

}  // namespace kov::cli
