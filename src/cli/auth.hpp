#pragma once
// The account commands: login (flag, standard input, OAuth and guided),
// the credential checks of a guided login, logout, status, switch, the
// account listing with the accounts found outside the store, the storage
// commands and the guided set-up. The operations that tests replace (the
// prompts, the terminal test, the working copy's repository, gh's account
// report) come from the factory (cli/factory.hpp) each of them is given.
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
#include "cli/factory.hpp"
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

// --- login ---

// `auth login` and `login`: a token from --token or standard input, the
// platform's OAuth, or the guided dialogue; the session gives --host,
// --platform, --remote and --verbose. r.command is the command that runs
// (its input and the dialogue's streams). The account is stored through
// the storage the user chose (executor::ExecuteLogin).
core::Error RunLogin(const Factory& f, commands::Local& r, const commands::AuthLoginOptions& o);
core::Error performInteractiveLogin(const Factory& f, Command& cmd);

struct LoginTarget {
  std::string host;
  std::string platform;
};
// The login's host and platform: the host given, else the working copy's
// remote (the one named by --remote, else "origin", else the first by
// name; the remotes are read within 30 s), else GitHub.
core::Result<LoginTarget> resolveLoginTarget(const std::string& host, const std::string& remote);
detect::RemoteInfo preferredLoginRemote(const std::vector<detect::RemoteInfo>& remotes, const std::string& named);

// The command line's side of the login dialogue: questions through f's
// askOne, lines on cmd's output.
class cliAuthUI : public authflow::UI {
 public:
  cliAuthUI(const Factory& f, Command& cmd) : f_(f), cmd_(cmd) {}
  KOV_AUTHFLOW_UI_OVERRIDES

 private:
  const Factory& f_;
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
// gh's accounts are read from its report through f's ghAuthStatus.
AccountTable buildDetectedHostAccounts(const Factory& f, const authstore::AuthConfig* store,
                                       const std::string& filter);
void detectCLIAccounts(const Factory& f, AccountTable& table, const std::string& filter);
void detectEnvAccounts(AccountTable& table, const std::string& filter);
void detectGitCredentialAccounts(AccountTable& table, const std::string& filter);
void detectExternalAccounts(const Factory& f, AccountTable& table, const std::string& filter);
std::vector<std::string> detectGHUsersForHost(const Factory& f, const std::string& host);
void validateDetectedAccounts(const authstore::AuthConfig* store, AccountTable& table);
executor::ProbeResult probeDetectedAccount(const authstore::AuthConfig* store, const std::string& host,
                                           const authAccountInfo& account);

// --- storage and set-up ---

core::Result<std::string> askForPrivateKeyPath(const Factory& f);
core::Error RunStorageSetup(const Factory& f, commands::Local& r, const commands::AuthStorageSetupOptions& o);
core::Error RunStorageMigrate(const Factory& f, commands::Local& r, const commands::AuthStorageMigrateOptions& o);
// The session's host filters the list.
core::Error RunAccounts(const Factory& f, commands::Local& r, const commands::AuthAccountsOptions& o);
// The guided set-up: storage, an account, git's set-up, the doctor, each
// on the set-up's session and streams.
core::Error RunAuthSetup(const Factory& f, commands::Local& r, const commands::AuthSetupOptions& o);

}  // namespace kov::cli
