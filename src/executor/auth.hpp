#pragma once
// The account operations the command line and the terminal UI share: store
// a token for a host (login), remove accounts (logout), switch the active
// account of a host or pin an account to a repository (switch), list every
// stored account with a live authorisation probe (status), and probe one
// account's token against its platform.
//
// Every operation loads and saves the account store through the storage
// the user chose (system keyring, SSH-key-encrypted file or plaintext
// file), holding the store's lock around its load, change and save: a
// login after the encrypted storage was set up lands in the encrypted
// file, and no plaintext file appears beside it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authstore/auth_config.hpp"
#include "config/config.hpp"
#include "core/result.hpp"
#include "credhelper/deps.hpp"

namespace kov::executor {

// One line of the status report.
struct AuthStatusEntry {
  std::string Host;  // the host; "credential-helper" for the helper line
  std::string Key;   // the store key: the host, or user "@" host (empty for the helper line)
  authstore::HostAuth Auth;
  std::string Source;  // the entry's source, "kov-file" when it has none; the helper's type
  std::string Repo;    // an "owner/repo" pinned to this host and user
  bool IsActive = false;
  bool Authorized = false;
  std::string AuthError;
  bool AuthProbeUnavailable = false;  // the probe failed for network reasons, not the token
};

struct DetectedRepoInfo {
  std::string Owner;
  std::string Repo;
  std::string AuthType;
};

struct AuthStatusResult {
  std::vector<AuthStatusEntry> Entries;
  std::optional<DetectedRepoInfo> DetectedRepo;
};

// Where a login's account went.
struct LoginResult {
  std::string Host;               // the normalised host it is stored under
  authstore::StorageType Storage;  // the storage it was saved to
  std::string Location;           // where that is: a file's path, or "system keyring"
  std::string User;               // the user it is stored for (the platform's answer for a token alone)
};

// Where a storage keeps the accounts: the plaintext file's path (the one
// loading reads and saving writes), the encrypted file's path, or "system
// keyring"; empty when the path cannot be resolved.
std::string storageLocation(const authstore::StorageType& storage);

// The public host of a platform for login and logout without a host:
// github (also "" and unknown kinds), gitlab, gitea, forgejo, bitbucket.
std::string defaultHostForPlatform(const std::string& platform);

// Whether token works on host for user: the platform's REST adapter, built
// with the host's configured API base URL, asks who the token belongs to.
// Errors: "missing token", "unknown platform for %s", "authorized as %s,
// not %s", or the adapter's.
struct ProbeResult {
  bool authorized = false;
  core::Error err;
};
ProbeResult ProbeAccountAuthorization(const std::string& host, const std::string& user, const std::string& token,
                                      const std::string& platform);

// The user a token belongs to, by the platform's current-user call (an
// empty name when the answer names none). Errors as the probe's.
core::Result<std::string> TokenLogin(const std::string& host, const std::string& platform, const std::string& token);

// Whether the working directory is inside a git working copy (a pin's user
// name goes into its configuration).
bool InsideWorkingCopy();

// Writes one account's credential into git (credhelper::syncGitCredential).
core::Error defaultSyncGitCredential(const std::string& host, const std::string& user, const std::string& token,
                                     bool local);

// What the account operations reach outside through. A default-constructed
// AuthDeps is the production set; the front ends hand theirs down and a
// test builds its own.
struct AuthDeps {
  std::function<ProbeResult(const std::string& host, const std::string& user, const std::string& token,
                            const std::string& platform)>
      probeAccountAuthorization = &ProbeAccountAuthorization;
  std::function<core::Result<std::string>(const std::string& host, const std::string& platform,
                                          const std::string& token)>
      tokenLogin = &TokenLogin;
  std::function<bool()> insideWorkingCopy = &InsideWorkingCopy;
  std::function<core::Error(const std::string& host, const std::string& user, const std::string& token, bool local)>
      syncGitCredential = &defaultSyncGitCredential;
};

// Stores token for host (the platform's public host when empty), makes a
// named user the host's active account, saves, then writes the credential
// into git (a failed git sync is only logged). Without a user, the
// platform's current-user call (TokenLogin) names the token's user and the
// token is stored for them; when it names nobody, the token is stored
// without a user, unless the host's own entry belongs to a user (then the
// login fails and nothing changes). executeLogin works through deps.
core::Result<LoginResult> ExecuteLogin(const std::string& host, const std::string& platform, const std::string& user,
                                       const std::string& token);
core::Result<LoginResult> executeLogin(const std::string& host, const std::string& platform, const std::string& user,
                                       const std::string& token, const AuthDeps& deps);

// Removes the host's accounts (and its pins and active account), every
// account with all, or the only host of platform. Asks nothing; callers
// confirm first.
core::Error ExecuteLogout(const std::string& host, const std::string& platform, bool all);

// What a logout of one account did.
struct LogoutAccountResult {
  std::string Host;  // the host the account was removed from
  // The account that became the host's active one because the removed
  // account was active; empty when the active account did not change.
  std::string NowActive;
};

// Removes one account of a host (the only host of platform when host is
// empty): its entry and the pins to it. When it was the host's active
// account, the first account left (authstore::AuthConfig::RemoveAccount:
// the bare host's entry, then the further accounts by key) becomes active.
// The host's other accounts stay as they were stored. A user the host keeps
// no account of fails with `no account "<user>" stored for <host>` and
// nothing changes. Asks nothing; callers confirm first.
core::Result<LogoutAccountResult> ExecuteLogoutAccount(const std::string& host, const std::string& platform,
                                                       const std::string& user);

// Without repo: makes user the host's active account (taking a token held
// by the platform's own tool or the environment into the store when the
// account is not stored). With repo ("owner/repo"): pins the repository to
// the account and leaves the active account alone; outside a git working
// copy it fails before anything is saved. The account's token must pass the
// probe; the credential is then written into git (into the working copy's
// configuration for a pin). executeSwitchAccount works through deps.
core::Error ExecuteSwitchAccount(const std::string& host, const std::string& user, const std::string& repo);
core::Error executeSwitchAccount(const std::string& host, const std::string& user, const std::string& repo,
                                 const AuthDeps& deps);

// Every stored account (and the credential helper git uses, when it can
// hold tokens) with a live probe, one after the other. The helper and the
// working copy's repository are found through deps, the probe through
// accounts (executeAuthStatus).
core::Result<AuthStatusResult> ExecuteAuthStatus();
core::Result<AuthStatusResult> executeAuthStatus(const credhelper::Deps& deps, const AuthDeps& accounts = AuthDeps());

// A probe failure that says nothing about the token: no answer at all (a
// refused or unreachable connection, a failed name lookup, a time-out).
bool isAuthProbeUnavailable(const core::Error& err);

// The stored hosts that belong to platform, in the store's order.
std::vector<std::string> resolveHostsForPlatform(const authstore::AuthConfig* store, const config::Config* cfg,
                                                 const std::string& platform);

}  // namespace kov::executor
