#pragma once
// The options of the account commands (`auth ...` and `login`). The global
// flags these commands repeat as their own (--host, --platform, --account,
// --verbose) stand for the global values: they are read into the session,
// not into these records.
#include <string>

#include "commands/local.hpp"
#include "core/error.hpp"

namespace kov::commands {

// --- shared texts ---

// "GitHub", "GitLab", "Gitea", "Forgejo", "Bitbucket", else "Unknown".
std::string platformDisplayName(const std::string& platform);
// Where an account came from, in words ("kov-file" -> "kov secure storage").
std::string sourceLabel(const std::string& source);
// A storage in words ("ssh-key" -> "SSH Key Encrypted").
std::string storageLabel(const std::string& storage);
// The platform kind of a host as routing knows it from the stored accounts
// and the configuration ("unknown" when neither does).
std::string getPlatformTypeFromHost(const std::string& host);

// --- options ---

struct AuthLoginOptions {
  std::string Token;       // --token
  bool WithToken = false;  // --with-token: the token is a line of standard input
  bool OAuth = false;      // --oauth
  std::string User;        // --user of `auth` and `login`
};

struct AuthLogoutOptions {
  bool All = false;  // --all
  bool Yes = false;  // --yes
  std::string User;  // --user of `auth` and `login`: like --account, the one account to remove
  // Whether --user was given on the command line, even with an empty
  // value: an empty name is refused, never read as "no name" (an empty
  // --account is refused before any command runs).
  bool UserGiven = false;
  // How the confirmation names the way to skip it when the command has no
  // --yes (`login logout`); empty: the command's own --yes.
  std::string SkipWith;
};

struct AuthStatusOptions {};

struct AuthSwitchOptions {
  bool Yes = false;  // --yes
};

// `auth accounts`: its --host is the filter.
struct AuthAccountsOptions {};

struct AuthSetupGitOptions {
  std::string CredentialProvider = "kov";  // --credential-provider: kov or gcm
  std::string CredentialStore;             // --credential-store, for gcm
};

// The guided set-up: the git set-up's flags go on to that step, --user to
// the login step.
struct AuthSetupOptions : AuthSetupGitOptions {
  std::string User;
};

struct AuthSyncGitOptions {};
struct AuthDoctorOptions {};

struct AuthStorageSetupOptions {};
struct AuthStorageMigrateOptions {};
struct AuthStorageStatusOptions {};

// The hidden git credential helper: the operation git asks for.
struct GitCredentialOptions {
  std::string Operation;  // get, store or erase; empty when git gave none
};

// --- the commands that only read or change the account store ---

// Logs out of a host (--host), of a platform's host (--platform, the one
// host it resolves to, asked about by name) or of everything (--all),
// after a confirmation unless --yes. With --account (or --user) only that
// account of the host goes; the host's other accounts stay, and when it was
// the active account the first one left becomes active (said in a
// "✓ Switched active account for <host> to <user>" line). An empty or blank
// name given with either flag fails before anything is asked or changed.
// The session gives --host, --platform, --account and --verbose.
core::Error RunLogout(Local& r, const AuthLogoutOptions& o);
// The stored accounts, their state and where they came from.
core::Error RunAuthStatus(Local& r, const AuthStatusOptions& o);
// Makes --account the active account of the host (--host, else the
// platform's default host, else the working copy's), or pins it to --repo
// (else the working copy's repository); a different active account is
// replaced only after a confirmation unless --yes.
core::Error RunSwitch(Local& r, const AuthSwitchOptions& o);
// Where the accounts are kept, what else was found, and what to do about it.
core::Error RunStorageStatus(Local& r, const AuthStorageStatusOptions& o);

}  // namespace kov::commands
