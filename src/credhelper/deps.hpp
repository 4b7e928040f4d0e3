#pragma once
// What the credential machinery reaches outside itself: git and Git
// Credential Manager, the search path, the running program's path, git's own
// answer for a host, the working copy, and the credentials the platforms'
// tools and the environment hold. Every member defaults to the real thing;
// the command line and the helper pass a default-built Deps, a test builds
// one with its own answers and passes it to the function under test.
#include <functional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/result.hpp"
#include "detect/detect.hpp"
#include "gitcred/gitcred.hpp"
#include "nativeauth/nativeauth.hpp"
#include "process/process.hpp"

namespace kov::credhelper {

// Runs `git` or `git-credential-manager` (found on PATH) with the
// program's environment, no input and a deadline; standard output is kept.
process::Output defaultRunGitCredentialCommand(const std::string& program, const std::vector<std::string>& args);
// Whether a program is found on PATH.
bool defaultIsOnSearchPath(const std::string& name);
// The absolute path of the running program.
core::Result<std::string> defaultExecutablePath();
// git's own answer for host and user over "https" (`git credential fill`).
core::Result<gitcred::Credential> defaultGitCredentialFill(const std::string& host, const std::string& user);

struct Deps {
  std::function<process::Output(const std::string& program, const std::vector<std::string>& args)>
      runGitCredentialCommand = &defaultRunGitCredentialCommand;
  std::function<bool(const std::string& name)> isOnSearchPath = &defaultIsOnSearchPath;
  std::function<core::Result<std::string>()> executablePath = &defaultExecutablePath;
  std::function<core::Result<gitcred::Credential>(const std::string& host, const std::string& user)>
      gitCredentialFill = &defaultGitCredentialFill;
  // Sets the host's own helper entry before a sync; empty:
  // ensureHostKOVCredentialHelper with these Deps.
  std::function<core::Error(const std::string& host)> ensureHostHelper;
  // The working copy's repository.
  std::function<core::Result<detect::CurrentRepository>()> detectCurrentRepository =
      &detect::DetectCurrentRepository;
  // The credentials and hosts the platforms' tools and the environment hold.
  nativeauth::Lookups lookups;
};

}  // namespace kov::credhelper
