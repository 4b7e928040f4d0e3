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
#include "cli/factory.hpp"
#include "commands/auth.hpp"
#include "commands/local.hpp"
#include "credhelper/git_doctor.hpp"
#include "credhelper/git_setup.hpp"

namespace kov::cli {

// `auth setup-git`: git's credential helper (kov's, or Git Credential
// Manager with a store); with kov's, the selected account is synced too.
core::Error RunSetupGit(const Factory& f, commands::Local& r, const commands::AuthSetupGitOptions& o);
// `auth sync-git` and `auth doctor`: the session gives --host, --account
// and --repo. The sync and the diagnosis read the accounts where the user
// keeps them (the keychain too).
core::Error RunSyncGit(const Factory& f, commands::Local& r, const commands::AuthSyncGitOptions& o);
core::Error RunDoctor(const Factory& f, commands::Local& r, const commands::AuthDoctorOptions& o);
// The hidden helper git runs (`auth git-credential get|store|erase`).
core::Error RunGitCredential(const Factory& f, commands::Local& r, const commands::GitCredentialOptions& o);

// The accounts offered when a git sync target is asked for: users by host.
using SyncAccountTable = std::map<std::string, std::vector<std::string>>;
// Adds accounts found outside the account store (the platforms' tools, the
// environment, git's own credentials) to the table.
void addExternalSyncAccounts(const Factory& f, SyncAccountTable& table);

// Host and account for a sync or a diagnosis: given values are kept; a
// repository pin fills the missing ones; the rest is taken when there is a
// single choice and asked otherwise (f's askOne).
core::Result<std::pair<std::string, std::string>> askForGitSyncTarget(const Factory& f, const std::string& host,
                                                                      const std::string& account,
                                                                      const std::string& repoKey);
// The Git Credential Manager store: "cache" (the default) or "gpg".
core::Result<std::string> askForCredentialStore(const Factory& f);

// The passphrase prompt of the credential helper: standard input is git's,
// so it asks on the controlling terminal, and fails without one.
core::Result<std::string> helperPassphrase(const Factory& f, const std::string& keyPath);

}  // namespace kov::cli
