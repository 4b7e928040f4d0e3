#pragma once
// The commands that share credentials with git: `auth setup-git`,
// `auth sync-git`, `auth doctor` and the hidden `auth git-credential` that
// git runs as its credential helper.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.hpp"
#include "commands/auth.hpp"
#include "commands/local.hpp"
#include "credhelper/git_doctor.hpp"
#include "credhelper/git_setup.hpp"

namespace kov::cli {

// `auth setup-git`: git's credential helper (kov's, or Git Credential
// Manager with a store); with kov's, the selected account is synced too.
core::Error RunSetupGit(commands::Local& r, const commands::AuthSetupGitOptions& o);
// `auth sync-git` and `auth doctor`: the session gives --host, --account
// and --repo.
core::Error RunSyncGit(commands::Local& r, const commands::AuthSyncGitOptions& o);
core::Error RunDoctor(commands::Local& r, const commands::AuthDoctorOptions& o);
// The hidden helper git runs (`auth git-credential get|store|erase`).
core::Error RunGitCredential(commands::Local& r, const commands::GitCredentialOptions& o);

// The executors, replaceable.
inline std::function<core::Error(const std::string& provider, const std::string& store)> setupGitExecutor =
    [](const std::string& provider, const std::string& store) { return credhelper::ExecuteSetupGit(provider, store); };
// The sync reads the accounts where the user keeps them (the keychain too).
inline std::function<core::Error(const std::string& host, const std::string& account, const std::string& repo)>
    syncGitExecutor = [](const std::string& host, const std::string& account, const std::string& repo) {
      return credhelper::executeSyncGit(host, account, repo, false);
    };
inline std::function<core::Result<credhelper::GitAuthDoctorResult>(const std::string& host, const std::string& account,
                                                                 const std::string& repo)>
    gitDoctorExecutor = [](const std::string& host, const std::string& account, const std::string& repo) {
      return credhelper::executeGitAuthDoctor(host, account, repo, false);
    };

// The accounts offered when a git sync target is asked for: users by host.
using SyncAccountTable = std::map<std::string, std::vector<std::string>>;
// Adds accounts found outside the account store (the platforms' tools, the
// environment, git's own credentials) to the table; by default none.
inline std::function<void(SyncAccountTable&)> addExternalSyncAccounts;

// Host and account for a sync or a diagnosis: given values are kept; a
// repository pin fills the missing ones; the rest is taken when there is a
// single choice and asked otherwise.
core::Result<std::pair<std::string, std::string>> askForGitSyncTarget(const std::string& host,
                                                                      const std::string& account,
                                                                      const std::string& repoKey);
// The Git Credential Manager store: "cache" (the default) or "gpg".
core::Result<std::string> askForCredentialStore();

// The passphrase prompt of the credential helper: standard input is git's,
// so it asks on the controlling terminal, and fails without one.
core::Result<std::string> helperPassphrase(const std::string& keyPath);

}  // namespace kov::cli
