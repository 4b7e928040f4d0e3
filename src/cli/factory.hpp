#pragma once
// The command line's dependencies: the operations of the command line that
// reach outside the process (questions, the terminal, git, the account
// store, the App of a command) and the hooks around a run, as one value.
//
// main builds one with the production defaults below and hands it to
// Execute (or NewRootCommand), which hands it on to every command group it
// builds, and from there to each command's handler, the kit and the runner.
// A test builds its own, replaces the members it needs and passes it in:
//
//   Factory f;
//   f.newApp = [&](const core::Context& ctx, const app::SessionPtr& s) { ... };
//   f.askOne = script.func();
//   Execute({"kov", "pr", "view", "7"}, f);
//
// The commands keep a reference to it: it must outlive the run of the tree
// it was given to.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "app/app.hpp"
#include "authstore/auth_config.hpp"
#include "authstore/auth_store.hpp"
#include "cmdtree/command.hpp"
#include "core/context.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "credhelper/git_setup.hpp"
#include "detect/detect.hpp"
#include "executor/auth.hpp"
#include "authflow/authflow.hpp"
#include "prompt/prompt.hpp"

namespace kov::cli {

// The branch checked out in the working directory (git symbolic-ref): the
// head of a pull request created without --head. A detached HEAD, or no
// working copy, is an error that names --head.
core::Result<std::string> gitCurrentBranch();

// `gh auth status [--hostname host]`, standard output and error together.
core::Result<std::string> ghAuthStatusOutput(const std::string& host);

struct Factory {
  // --- hooks around a run (none by default) ---

  // Called with the root after the global flags are registered and before
  // any command runs (where main decides the colour default).
  std::function<void(cmdtree::Command& root)> onStartup;
  // Called once after the command has returned, successful or not (where
  // main stops profiling).
  std::function<void()> afterCommand;
  // Told the name of each root group as it is built (tests count them).
  std::function<void(std::string_view name)> groupBuilt;

  // --- questions and the terminal ---

  // Asks one question: the prompt facility's own.
  prompt::AskOneFunc askOne = [](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions& o) {
    return prompt::AskOne(p, a, o);
  };
  // Whether a descriptor is a terminal (a login reads a token from standard
  // input that is none).
  std::function<bool(int fd)> isTerminal = [](int fd) { return ::isatty(fd) == 1; };

  // --- the working copy and the platforms' tools ---

  // The working copy's repository (owner, name, remote host).
  std::function<core::Result<detect::CurrentRepository>()> detectCurrentRepository = &detect::DetectCurrentRepository;
  // The branch checked out (gitCurrentBranch).
  std::function<core::Result<std::string>()> currentBranch = &gitCurrentBranch;
  // What gh says of its accounts on a host (ghAuthStatusOutput).
  std::function<core::Result<std::string>(const std::string& host)> ghAuthStatus = &ghAuthStatusOutput;

  // --- logins ---

  // What the logins' OAuth flows and token exchange reach outside through
  // (the login endpoints, the clock, glab's web login).
  authflow::Deps loginFlows;
  // What storing a login's account works through (the platform's
  // current-user call, the git sync after it).
  executor::AuthDeps accounts;

  // --- the App of a command and its recovery ---

  // The command line's App for a session (app::NewForCLI).
  std::function<core::Result<app::AppPtr>(const core::Context& ctx, const app::SessionPtr& session)> newApp =
      [](const core::Context& ctx, const app::SessionPtr& session) { return app::NewForCLI(ctx, session); };
  // Writes the selected stored account of a host into git's credentials
  // (host, --account, --repo), as `auth sync-git` does: the runner's step
  // after a refused credential.
  std::function<core::Error(const std::string& host, const std::string& account, const std::string& repo)>
      syncGitCredentials = [](const std::string& host, const std::string& account, const std::string& repo) {
        return credhelper::ExecuteSyncGitWithoutKeyring(host, account, repo);
      };
  // The account store read with the system keychain, for the platform
  // routing of a host (selectPlatformForHost).
  std::function<core::Result<std::shared_ptr<authstore::AuthConfig>>()> loadAuthForRouting = &authstore::LoadAuth;
  // The account store read from the plaintext file only, for the host
  // choice of EnsureConnected.
  std::function<core::Result<std::shared_ptr<authstore::AuthConfig>>()> loadAuthForHostChoice =
      &authstore::LoadAuthWithoutKeyring;
};

}  // namespace kov::cli
