#pragma once
// The options of the account commands (`auth ...` and `login`). The global
// flags these commands repeat as their own (--host, --platform, --account,
// --verbose) stand for the global values: they are read into the session,
// not into these records.
#include <string>

namespace kov::commands {

struct AuthLoginOptions {
  std::string Token;       // --token
  bool WithToken = false;  // --with-token: the token is a line of standard input
  bool OAuth = false;      // --oauth
  std::string User;        // --user of `auth` and `login`
};

struct AuthLogoutOptions {
  bool All = false;  // --all
  bool Yes = false;  // --yes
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

}  // namespace kov::commands
