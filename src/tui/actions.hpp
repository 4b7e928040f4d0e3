#pragma once
// The action executor of the terminal UI: every chosen menu item that is
// not navigation, back or exit arrives here as its action name and the
// state of its menu. The executor connects the App when the action needs a
// platform, asks for what the operation lacks, fills the command's options
// record and calls the command's work (commands/) that the command line
// calls. It returns the result for the main loop to print and prints
// nothing itself.
#include <any>
#include <functional>
#include <string>

#include "app/app.hpp"
#include "commands/connected.hpp"
#include "models/options.hpp"
#include "core/context.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "tui/catalog.hpp"
#include "tui/deps.hpp"
#include "tui/git_target.hpp"

namespace kov::tui {

// What an action gives: a value to print (empty: nothing) or an error.
struct Outcome {
  std::any Value;
  core::Error Err;
};

// The outcome of an operation that gives nothing to show: its error, if any.
inline Outcome failed(core::Error err) { return Outcome{{}, std::move(err)}; }
inline Outcome doneOf(core::Error err) { return Outcome{{}, std::move(err)}; }
// The outcome of an operation that gives a value: the value, or its error.
template <class T>
Outcome valueOf(core::Result<T> r) {
  if (!r) return failed(r.err());
  return Outcome{std::any(std::move(*r)), {}};
}

// Runs the connected work of a command (commands/) on the UI's App with
// the options its questions filled: the work's record or text is the
// outcome's value, and none of the command line's result lines are written.
Outcome runWork(const core::Context& ctx, app::App& a, const std::function<core::Error(commands::Connected&)>& work);

// An action whose operation is not built yet: "<label> is not available yet".
class ErrNotAvailable : public core::ErrorDetail {
 public:
  explicit ErrNotAvailable(std::string what) : What(std::move(what)) {}
  std::string Error() const override { return What + " is not available yet"; }
  std::string What;
};

// The key path as typed, with "~/" at the home directory, made absolute; an
// empty answer is the user's RSA key, ~/.ssh/id_rsa.
core::Result<std::string> resolveStorageKeyPath(const std::string& typed);

class CommandExecutor {
 public:
  // a may be null (then nothing connects). deps: the operations the
  // account screens and the login reach outside through.
  CommandExecutor(app::App* a, core::Context ctx, Deps deps = {})
      : app_(a), ctx_(std::move(ctx)), deps_(std::move(deps)) {}

  // Connects when the action needs a platform, then runs the action.
  Outcome Execute(const std::string& action, const State& state);

  // Whether the last Execute got past its connection step and started its
  // operation (its questions and its call): an action that failed before
  // that has sent nothing.
  bool ActionStarted() const { return started_; }

  // Detects and connects when the pair needs a platform and the App holds
  // no adapter yet.
  core::Error ensureAdapterForAction(const std::string& action, const State& state);

  Outcome executePRAction(const std::string& action);
  Outcome executeIssueAction(const std::string& action);
  Outcome executeAuthAction(const std::string& action);

  // Gists, labels, organisations and SSH keys, on the connected adapter.
  // An empty identifier or name is asked for.
  Outcome executeGistAction(const std::string& action);
  Outcome executeLabelAction(const std::string& action);
  Outcome executeOrgAction(const std::string& action);
  Outcome executeSSHKeyAction(const std::string& action);
  Outcome ExecuteGistView(const std::string& id);
  Outcome ExecuteGistCreate();
  Outcome ExecuteGistDelete(const std::string& id);
  Outcome ExecuteLabelList();
  Outcome ExecuteLabelCreate();
  Outcome ExecuteLabelDelete();
  Outcome ExecuteOrgList();
  Outcome ExecuteOrgView(const std::string& name);
  Outcome ExecuteSSHKeyAdd();
  Outcome ExecuteSSHKeyDelete();

  // Boards, on the App (the detected owner and repository). Each result is
  // turned into text at once. An empty identifier or lane, or an issue
  // number 0, is asked for.
  Outcome executeBoardAction(const std::string& action);
  Outcome ExecuteBoardList();
  Outcome ExecuteBoardView(const std::string& boardID);
  Outcome ExecuteBoardItems(const std::string& boardID);
  Outcome ExecuteBoardAddIssue(const std::string& boardID, std::int64_t issueNumber);
  Outcome ExecuteBoardMove(const std::string& boardID, const std::string& itemID, const std::string& lane);
  Outcome ExecuteBoardNext(const std::string& boardID);
  // Runs the worker until its iterations are done or it fails; the
  // interrupt key stops it and the menu comes back.
  Outcome ExecuteBoardWorker(const std::string& boardID);

  // The settings of config.yaml; they need no platform. An empty key or
  // value is asked for.
  Outcome executeConfigAction(const std::string& action);
  Outcome ExecuteConfigGet(const std::string& key);
  Outcome ExecuteConfigSet(const std::string& key, const std::string& value);

 private:
  Outcome executeHubAction(const std::string& action, const State& state);
  app::App* app_;
  core::Context ctx_;
  Deps deps_;
  bool started_ = false;
};

// Where a lane answer moves an item: a decimal number (a sign allowed,
// within 64 bits) is a list identifier, anything else a status name; an
// empty answer moves nothing.
models::BoardMoveOptions BoardMoveTarget(const std::string& lane);

// Whether a resource menu's action needs a connected platform.
bool stateSupportsAction(const State& state, const std::string& action);

// Whether the pair needs a platform at all (resource actions, and the hub's
// status, current repository and browse).
bool actionNeedsPlatform(const std::string& action, const State& state);

// Whether running the pair again could change something twice (anything
// but reading).
bool actionChangesSomething(const std::string& action, const State& state);

// Whether an action of the catalogue has an operation in this build.
bool actionAvailable(const std::string& action, const State& state);

}  // namespace kov::tui
