#pragma once
// How the program ties itself to git's credential machinery: installing
// itself as git's credential helper (or handing over to Git Credential
// Manager), the per-host helper entries, and writing one account's
// credential into git.
//
// The helper value git's configuration holds is a small shell function that
// runs this program's absolute path (quoted for the shell) as
// `auth git-credential <operation>`.
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "authstore/auth_config.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "gitcred/gitcred.hpp"
#include "credhelper/deps.hpp"
#include "process/process.hpp"

namespace kov::credhelper {

// Every function here that reaches git, the search path, the program's own
// path or the credentials held outside the store does so through deps
// (credhelper/deps.hpp).

// git's answer for host and user, when it is for that user: a helper may
// answer a request for one user with another user's credential, which is
// no credential of the user asked about.
core::Result<gitcred::Credential> gitCredentialForUser(const std::string& host, const std::string& user,
                                                       const Deps& deps = {});

// --- the helper value ---

// The helper value for the running program:
//   !f() { op="$1"; if [ -z "$op" ]; then op="$0"; fi; '<path>' auth git-credential "$op"; }; f
// A test build of the program (or one run from a build tree's scratch
// directory) is refused: "cannot configure test binary as git credential
// helper".
core::Result<std::string> configuredKOVCredentialHelper(const Deps& deps = {});
// The same for a given path.
std::string kovCredentialHelperValue(const std::string& path);
// A path quoted for the shell: between single quotes, each single quote
// inside written as '"'"'; "''" for the empty path.
std::string shellQuote(const std::string& path);
// The program path inside a helper value: the shell word that begins at the
// first single quote (quoted parts joined, as the shell reads them); empty
// when there is no single quote or its quote is not closed.
std::string extractKOVHelperPath(const std::string& value);

// Whether a helper value is the program's: it holds "kov" and
// "auth git-credential".
bool isKOVCredentialHelperValue(const std::string& value);
// Whether a configuration entry is one of the program's per-host helpers:
// credential.<url>.helper with the program's value.
bool isHostSpecificKOVCredentialHelper(const std::string& key, const std::string& value);
// Whether a helper value cannot work on this system (osxkeychain off macOS).
bool isPlatformIncompatibleCredentialHelper(const std::string& value);

// The blank-separated words joined by single blanks.
std::string oneLine(const std::string& text);

// --- git's configuration ---

// The values of the global credential.helper, in git's order (none when
// unset).
core::Result<std::vector<std::string>> globalCredentialHelpers(const Deps& deps = {});
core::Error removeHostSpecificKOVCredentialHelpers(const Deps& deps = {});
core::Error removeGlobalKOVCredentialHelpers(const Deps& deps = {});
core::Error removeGlobalIncompatibleCredentialHelpers(const Deps& deps = {});

// Sets credential.https://<host>.helper to the program's helper value.
core::Error ensureHostKOVCredentialHelper(const std::string& host, const Deps& deps = {});

// provider "" or "kov": installs the program as git's global credential
// helper, removing its older entries (global and per host) and helpers that
// cannot work here. provider "gcm": runs `git-credential-manager configure`
// and sets credential.credentialStore when a store is given ("gpg", "none",
// "cache", "plaintext", "secretservice"). Anything else is refused.
core::Error ExecuteSetupGit(const std::string& provider, const std::string& store, const Deps& deps = {});

// --- writing a credential into git ---

// A "user:token" token (not "token ...") split into its parts; the user
// part is taken only when user is empty.
std::pair<std::string, std::string> normalizeGitCredential(const std::string& user, const std::string& token);

// Makes git ask the program for host, hands the credential to
// `git credential approve` and writes the credential user name (into the
// working copy's configuration with local, else the global one). An empty
// token does nothing. The host's helper entry is set through
// deps.ensureHostHelper first.
core::Error syncGitCredential(const std::string& host, const std::string& user, const std::string& token, bool local,
                              const Deps& deps = {});

// The host, user and token to sync: from the arguments, the repository's
// pin, the host's active or only account, the platform's own tool, then the
// stored token, the outside credentials or git's own answer.
struct GitSyncTarget {
  std::string Host;
  std::string User;
  std::string Token;
};
core::Result<GitSyncTarget> resolveGitSyncTarget(const authstore::AuthConfig& store, const std::string& host,
                                                 const std::string& account, const std::string& repo,
                                                 const Deps& deps = {});

// Writes the chosen account's credential into git (the working copy's
// user name when a repository is given, else the global one). The account
// store is read with the system keychain unless skipKeyring is set.
core::Error executeSyncGit(const std::string& host, const std::string& account, const std::string& repo,
                           bool skipKeyring, const Deps& deps = {});
// executeSyncGit without the system keychain.
core::Error ExecuteSyncGitWithoutKeyring(const std::string& host, const std::string& account, const std::string& repo,
                                         const Deps& deps = {});

}  // namespace kov::credhelper
