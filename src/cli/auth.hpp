#pragma once
// The account commands: login (flag, standard input, OAuth and guided),
// the credential checks of a guided login, logout, status, switch, the
// account listing with the accounts found outside the store, the storage
// commands and the guided set-up. The operations that reach outside (the
// store, the tools, the prompts, the terminal test) are function values
// tests replace.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <span>
#include <vector>

#include <unistd.h>

#include "authflow/authflow.hpp"
#include "authstore/auth_config.hpp"
#include "cli/auth_git.hpp"
#include "cli/commands.hpp"
#include "commands/auth.hpp"
#include "commands/local.hpp"
#include "detect/detect.hpp"
#include "executor/auth.hpp"

namespace kov::cli {

// --- shared texts ---

using commands::platformDisplayName;
using commands::sourceLabel;
using commands::storageLabel;
using commands::getPlatformTypeFromHost;

// --- replaceable operations ---

// Whether a descriptor is a terminal.
inline std::function<bool(int fd)> isTerminal = [](int fd) { return ::isatty(fd) == 1; };
// Stores a login's account (through the storage the user chose).
using LoginStoreFunc = std::function<core::Result<executor::LoginResult>(
    const std::string& host, const std::string& platform, const std::string& user, const std::string& token)>;
inline LoginStoreFunc loginStoreInteractive = &executor::ExecuteLogin;
inline LoginStoreFunc loginStoreNonInteractive = &executor::ExecuteLogin;
// What the logins' OAuth and token exchange reach outside through.
inline authflow::Deps loginFlows;
// The working copy's remotes (30 s limit).
inline std::function<core::Result<std::vector<detect::RemoteInfo>>()> listRemotes = [] {
  return detect::ParseRemotes();
};
// The working copy's repository (owner, name, remote host).
inline std::function<core::Result<detect::CurrentRepository>()> detectCurrentRepository =
    &detect::DetectCurrentRepository;

// --- login ---

// `auth login` and `login`: a token from --token or standard input, the
// platform's OAuth, or the guided dialogue; the session gives --host,
// --platform, --remote and --verbose. r.command is the command that runs
// (its input and the dialogue's streams).
core::Error RunLogin(commands::Local& r, const commands::AuthLoginOptions& o);
core::Error performInteractiveLogin(Command& cmd);

struct LoginTarget {
  std::string host;
  std::string platform;
};
// The login's host and platform: the host given, else the working copy's
// remote (the one named by --remote, else "origin", else the first by
// name), else GitHub.
core::Result<LoginTarget> resolveLoginTarget(const std::string& host, const std::string& remote);
detect::RemoteInfo preferredLoginRemote(const std::vector<detect::RemoteInfo>& remotes, const std::string& named);

// The command line's side of the login dialogue.
class cliAuthUI : public authflow::UI {
 public:
  explicit cliAuthUI(Command& cmd) : cmd_(cmd) {}
  KOV_AUTHFLOW_UI_OVERRIDES

 private:
  Command& cmd_;
};

// --- credential checks of a guided login ---

core::Error validateToken(const std::string& platform, const std::string& host, const std::string& token);
core::Error validateTokenFormat(const std::string& platform, const std::string& token);
core::Error validateTokenAPI(const std::string& platform, const std::string& host, const std::string& token);
core::Error validatePassword(const std::string& platform, const std::string& host, const std::string& user,
                             const std::string& password);
std::string resolvedAPIBaseURL(const std::string& platform, const std::string& host);

// --- accounts found outside the store ---

struct authAccountInfo {
  std::string user;
  bool active = false;
  std::string source;
  bool authorized = false;
  std::string authError;
};
using AccountTable = std::map<std::string, std::vector<authAccountInfo>>;

std::vector<std::string> candidateHostsForPlatform(const std::string& platform, const std::string& filter);
AccountTable buildDetectedHostAccounts(const authstore::AuthConfig* store, const std::string& filter);
void detectCLIAccounts(AccountTable& table, const std::string& filter);
void detectEnvAccounts(AccountTable& table, const std::string& filter);
void detectGitCredentialAccounts(AccountTable& table, const std::string& filter);
void detectExternalAccounts(AccountTable& table, const std::string& filter);
std::vector<std::string> detectGHUsersForHost(const std::string& host);
void validateDetectedAccounts(const authstore::AuthConfig* store, AccountTable& table);
executor::ProbeResult probeDetectedAccount(const authstore::AuthConfig* store, const std::string& host,
                                           const authAccountInfo& account);
// Makes the git sync target choice offer the accounts found outside the
// store (installed when the auth group is built).
void installExternalSyncAccounts();

// `gh auth status [--hostname host]`, standard output and error together;
// replaceable.
core::Result<std::string> ghAuthStatusOutput(const std::string& host);
inline std::function<core::Result<std::string>(const std::string& host)> GHAuthStatus = &ghAuthStatusOutput;

// --- storage and set-up ---

core::Result<std::string> askForPrivateKeyPath();
core::Error RunStorageSetup(commands::Local& r, const commands::AuthStorageSetupOptions& o);
core::Error RunStorageMigrate(commands::Local& r, const commands::AuthStorageMigrateOptions& o);
// The session's host filters the list.
core::Error RunAccounts(commands::Local& r, const commands::AuthAccountsOptions& o);
// The guided set-up: storage, an account, git's set-up, the doctor, each
// on the set-up's session and streams.
core::Error RunAuthSetup(commands::Local& r, const commands::AuthSetupOptions& o);

// The four steps of the guided set-up, on the set-up's session and
// streams; replaceable.
struct AuthSetupSteps {
  std::function<core::Error(commands::Local&, const commands::AuthSetupOptions&)> storage, login, setupGit, doctor;
};
inline AuthSetupSteps authSetupSteps{
    [](commands::Local& r, const commands::AuthSetupOptions&) { return RunStorageSetup(r, {}); },
    [](commands::Local& r, const commands::AuthSetupOptions& o) { return RunLogin(r, {.User = o.User}); },
    [](commands::Local& r, const commands::AuthSetupOptions& o) { return RunSetupGit(r, o); },
    [](commands::Local& r, const commands::AuthSetupOptions&) { return RunDoctor(r, {}); },
};

}  // namespace kov::cli
