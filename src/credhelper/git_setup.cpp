/*
 * Installs the program as git's credential helper, or hands setup to Git Credential Manager, and
 * writes one account's credential into git. The git commands issued here go through
 * deps.runGitCredentialCommand; the credential approval and the username writes while syncing go
 * through gitcred directly. Setup resolves the helper value from the program's own path first, so
 * a refused path changes nothing. It then removes the program's older entries and helpers that
 * cannot work here, and adds one global entry. Syncing picks host, user and token in
 * resolveGitSyncTarget, sets the host's helper entry, runs `git credential approve`, then records
 * the username.
 */
#include "credhelper/git_setup.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "authstore/auth_store.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "credhelper/external_credentials.hpp"
#include "hostname/hostname.hpp"
#include "logger/logger.hpp"
#include "nativeauth/nativeauth.hpp"
#include "tools/tools.hpp"

namespace kov::credhelper {

namespace {

// The longest a `git-credential-manager configure` may take.
constexpr core::Duration kGCMTimeout = core::Second * 30;
// The limit of git's credential approval during a sync.
constexpr core::Duration kApproveTimeout = core::Second * 5;

// The shell function takes the operation from $1 and falls back to $0 when $1 is empty; the quoted
// program path goes between this prefix and kHelperSuffix.
constexpr std::string_view kHelperPrefix = R"(!f() { op="$1"; if [ -z "$op" ]; then op="$0"; fi;)";
// With the prefix and the path, this runs `<path> auth git-credential <op>`.
constexpr std::string_view kHelperSuffix = R"(auth git-credential "$op"; }; f)";

// git exits with status 1 when no entry matches a lookup.
bool nothingMatched(const process::Output& out) { return out.ExitCode == 1; }

// With the default runner, "git" is sent to tools::RunGit under a Background context, so these
// calls have no time limit of their own.
process::Output git(const Deps& deps, const std::vector<std::string>& args) {
  return deps.runGitCredentialCommand("git", args);
}

// Before git (or Git Credential Manager) may create the global
// configuration: made first, private, so that the helper command written
// into it is never group- or world-writable, whatever the umask.
void makeGlobalConfigPrivate() {
  // A failure is only logged: the git write that follows still runs.
  if (auto err = gitcred::EnsurePrivateGlobalConfig()) {
    logger::Debug("Could not create the global git configuration", "error", err);
  }
}

// A program built for the tests, or run from the scratch directories of a
// build tree, must not become git's helper: it goes away with the build.
bool looksLikeTestBinary(const std::string& path) {
  // Lower-casing makes every check case-insensitive, so "/CMakeFiles/" matches too.
  std::string lower = core::ToLower(path);
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so base is the whole path;
  // "/tmp/b/test_kov" gives base "test_kov" and is refused.
  std::string base = lower.substr(lower.rfind('/') + 1);
  return core::Contains(lower, "/cmakefiles/") || core::Contains(lower, "/_test/") || lower.ends_with(".test") ||
         base.starts_with("test_");
}

bool isStoreChoice(const std::string& store) {
  // The exact, case-sensitive values accepted for credential.credentialStore; "GPG" is refused.
  for (std::string_view s : {"gpg", "none", "cache", "plaintext", "secretservice"}) {
    if (store == s) return true;
  }
  return false;
}

// Removes every value of the global credential.helper that pick selects;
// each distinct value once (one --unset-all removes all its copies).
core::Error removeGlobalHelpersWhere(bool (*pick)(const std::string&), const Deps& deps) {
  auto values = globalCredentialHelpers(deps);
  // If the list cannot be read, nothing is removed.
  if (!values) return values.err();
  std::vector<std::string> done;
  for (const auto& v : *values) {
    // A repeated value is skipped: the first --unset-all already removed all its copies, so a
    // second one would find nothing to remove.
    if (!pick(v) || std::find(done.begin(), done.end(), v) != done.end()) continue;
    done.push_back(v);
    // --fixed-value makes git compare v literally rather than as a regular expression, so the
    // helper's shell characters ($, [, *) are not taken as pattern syntax.
    auto out = git(deps, {"config", "--global", "--fixed-value", "--unset-all", "credential.helper", v});
    // Stops at the first failure; values already removed stay removed.
    if (!out.ok()) return out.Err;
  }
  return {};
}

}  // namespace

process::Output defaultRunGitCredentialCommand(const std::string& program, const std::vector<std::string>& args) {
  // Any other program, such as git-credential-manager, runs directly with argv = program followed
  // by args, under the 30-second limit.
  if (program == "git") return tools::RunGit(core::Context::Background(), args);
  process::Command cmd;
  cmd.argv.push_back(program);
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  return process::Run(core::Context::Background().WithTimeout(kGCMTimeout), cmd);
}

// Only whether the name was found matters; the resolved path is discarded.
bool defaultIsOnSearchPath(const std::string& name) { return static_cast<bool>(process::LookPath(name)); }

core::Result<std::string> defaultExecutablePath() {
  char buf[PATH_MAX];
  // /proc/self/exe links to the running executable; readlink writes no terminating NUL, so the
  // string is built from the returned length n.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return core::NewError(core::PathError("readlink", "/proc/self/exe", errno));
  return std::string(buf, static_cast<std::size_t>(n));
}

core::Result<gitcred::Credential> defaultGitCredentialFill(const std::string& host, const std::string& user) {
  // The request is always for https, with user included when given; a Background context sets no
  // time limit.
  return gitcred::Fill(core::Context::Background(), host, "https", user);
}

core::Result<gitcred::Credential> gitCredentialForUser(const std::string& host, const std::string& user,
                                                       const Deps& deps) {
  auto cred = deps.gitCredentialFill(host, user);
  if (!cred) return cred;
  // Only two non-empty, differing names are refused: asking for "alice" and getting "bob" gives
  // "git answered for bob, not alice". An empty requested user, or an answer without a username,
  // passes.
  if (!user.empty() && !cred->Username.empty() && cred->Username != user) {
    return core::Errorf("git answered for %s, not %s", cred->Username, user);
  }
  return cred;
}

// --- the helper value ---

std::string shellQuote(const std::string& path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'') {
      // Each single quote closes the quoting, adds a double-quoted quote and reopens: "/o'k"
      // becomes '/o'"'"'k'.
      out += R"('"'"')";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string kovCredentialHelperValue(const std::string& path) {
  // The prefix holds no single quote, so the path's opening quote is the first one in the value,
  // which is where extractKOVHelperPath starts reading.
  return core::Sprintf("%s %s %s", kHelperPrefix, shellQuote(path), kHelperSuffix);
}

core::Result<std::string> configuredKOVCredentialHelper(const Deps& deps) {
  auto path = deps.executablePath();
  if (!path) return core::Errorf("failed to determine kov executable path: %w", path.err());
  // Both refusals happen before the caller writes any configuration.
  if (looksLikeTestBinary(*path)) return core::NewError("cannot configure test binary as git credential helper");
  return kovCredentialHelperValue(*path);
}

std::string extractKOVHelperPath(const std::string& value) {
  // Reverses shellQuote: '/o'"'"'k' reads as "/o", then "'", then "k", giving "/o'k".
  std::size_t i = value.find('\'');
  if (i == std::string::npos) return "";
  const std::size_t n = value.size();
  std::string out;
  while (i < n) {
    char c = value[i];
    if (c == '\'') {
      std::size_t close = value.find('\'', i + 1);
      // An unclosed single quote gives "" rather than a partial path.
      if (close == std::string::npos) return "";
      out.append(value, i + 1, close - i - 1);
      i = close + 1;
    } else if (c == '"') {
      for (++i; i < n && value[i] != '"'; ++i) {
        // Inside double quotes a backslash escapes only ", \, $ and `; before any other character
        // the backslash itself is kept.
        if (value[i] == '\\' && i + 1 < n && std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos) {
          ++i;
        }
        out += value[i];
      }
      // The loop ran off the end without a closing double quote, so the word is unterminated.
      if (i >= n) return "";
      ++i;
    } else if (c == '\\') {
      if (i + 1 < n) out += value[i + 1];
      // A lone trailing backslash adds nothing, and i += 2 moves past n, which ends the loop.
      i += 2;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == ';') {
      // An unquoted blank or ";" ends the word, so the text after the path ("auth git-credential
      // ...") is left out.
      break;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool isKOVCredentialHelperValue(const std::string& value) {
  std::string_view v = core::TrimSpace(value);
  // A loose substring test: a value holding both pieces matches whatever path surrounds them, so
  // entries written from another install location are removed too.
  return core::Contains(v, "kov") && core::Contains(v, "auth git-credential");
}

bool isHostSpecificKOVCredentialHelper(const std::string& key, const std::string& value) {
  if (key.size() < 11 || !key.starts_with("credential.") || key == "credential.helper" || !key.ends_with(".helper")) {
    return false;
  }
  return !core::TrimSpace(value).empty() && isKOVCredentialHelperValue(value);
}

bool isPlatformIncompatibleCredentialHelper(const std::string& value) {
#ifdef __APPLE__
  return false;
#else
  auto words = core::Fields(value);
  // Only the first word is compared, so "osxkeychain --flag" also counts.
  return !words.empty() && words.front() == "osxkeychain";
#endif
}

// " a\n  b\t" becomes "a b".
std::string oneLine(const std::string& text) { return core::Join(core::Fields(text), " "); }

// --- git's configuration ---

core::Result<std::vector<std::string>> globalCredentialHelpers(const Deps& deps) {
  // --null ends every value with a NUL, so a value containing a line break stays whole.
  auto out = git(deps, {"config", "--global", "--null", "--get-all", "credential.helper"});
  // Exit status 1 means the key is unset, which is an empty list rather than an error.
  if (nothingMatched(out)) return std::vector<std::string>{};
  if (!out.ok()) return out.Err;
  std::string text = out.Stdout;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (text.empty()) return std::vector<std::string>{};
  // The length is given explicitly because the literal "\0" read as a C string would be empty.
  return core::Split(text, std::string_view("\0", 1));
}

core::Error removeHostSpecificKOVCredentialHelpers(const Deps& deps) {
  // --null keeps a value with a line break in one piece: each entry is the
  // key, a line feed, the value and a NUL.
  auto out = git(deps, {"config", "--global", "--null", "--get-regexp", R"(^credential\..*\.helper$)"});
  // No per-host helper is configured, so there is nothing to remove.
  if (nothingMatched(out)) return {};
  if (!out.ok()) return out.Err;
  // The trailing NUL yields a last empty entry; it has no line feed and is skipped below.
  for (const auto& entry : core::Split(out.Stdout, std::string_view("\0", 1))) {
    auto nl = entry.find('\n');
    if (nl == std::string::npos) continue;
    std::string key = entry.substr(0, nl), value = entry.substr(nl + 1);
    if (!isHostSpecificKOVCredentialHelper(key, value)) continue;
    // Unsets only this key's entries equal to this value; other values under the same key remain.
    auto unset = git(deps, {"config", "--global", "--fixed-value", "--unset-all", key, value});
    if (!unset.ok()) return unset.Err;
  }
  return {};
}

core::Error removeGlobalKOVCredentialHelpers(const Deps& deps) {
  // A lambda without captures converts to the plain function pointer removeGlobalHelpersWhere
  // takes.
  return removeGlobalHelpersWhere([](const std::string& v) { return isKOVCredentialHelperValue(v); }, deps);
}

core::Error removeGlobalIncompatibleCredentialHelpers(const Deps& deps) {
  return removeGlobalHelpersWhere([](const std::string& v) { return isPlatformIncompatibleCredentialHelper(v); },
                                  deps);
}

core::Error ensureHostKOVCredentialHelper(const std::string& rawHost, const Deps& deps) {
  std::string host = hostname::NormalizeHost(rawHost);
  // A host that normalises to empty is a silent no-op, not an error.
  if (host.empty()) return {};
  auto helper = configuredKOVCredentialHelper(deps);
  if (!helper) return helper.err();
  makeGlobalConfigPrivate();
  // --replace-all leaves exactly one value under the host's key, so repeated syncs do not pile up
  // entries. The key always uses https.
  auto out = git(deps, {"config", "--global", "--replace-all", "credential.https://" + host + ".helper", *helper});
  if (!out.ok()) return core::Errorf("failed to configure host-specific kov credential helper: %w", out.Err);
  return {};
}

core::Error ExecuteSetupGit(const std::string& provider, const std::string& store, const Deps& deps) {
  if (provider.empty() || provider == "kov") {
    // Resolved before any cleanup, so a refused or unknown path leaves the configuration
    // untouched.
    auto helper = configuredKOVCredentialHelper(deps);
    if (!helper) return helper.err();
    if (auto err = removeHostSpecificKOVCredentialHelpers(deps)) {
      return core::Errorf("failed to clean up stale host-specific kov credential helpers: %w", err);
    }
    if (auto err = removeGlobalKOVCredentialHelpers(deps)) {
      return core::Errorf("failed to clean up stale global kov credential helpers: %w", err);
    }
    // Order matters: all of the program's older entries are removed before the single new one is
    // added. Other tools' helpers stay, and --add appends the new value after them.
    if (auto err = removeGlobalIncompatibleCredentialHelpers(deps)) {
      return core::Errorf("failed to clean up incompatible git credential helpers: %w", err);
    }
    makeGlobalConfigPrivate();
    auto out = git(deps, {"config", "--global", "--add", "credential.helper", *helper});
    if (!out.ok()) return core::Errorf("failed to configure kov as git credential helper: %w", out.Err);
    return {};
  }
  if (provider == "gcm") {
    if (!deps.isOnSearchPath("git-credential-manager")) return core::NewError("git-credential-manager is not installed");
    // Both checks come before anything is written, so a bad store changes nothing.
    if (!store.empty() && !isStoreChoice(store)) return core::Errorf("unsupported credential store: %s", store);
    makeGlobalConfigPrivate();
    auto out = deps.runGitCredentialCommand("git-credential-manager", {"configure"});
    if (!out.ok()) return core::Errorf("failed to configure git credential manager: %w", out.Err);
    if (!store.empty()) {
      // Set only after `git-credential-manager configure` has succeeded.
      out = git(deps, {"config", "--global", "credential.credentialStore", store});
      if (!out.ok()) return core::Errorf("failed to set credential store: %w", out.Err);
    }
    return {};
  }
  return core::Errorf("unsupported git credential provider: %s", provider);
}

// --- writing a credential into git ---

std::pair<std::string, std::string> normalizeGitCredential(const std::string& user, const std::string& token) {
  auto colon = token.find(':');
  // The split is at the first colon: ("", "alice:a:b") gives ("alice", "a:b"), and ("bob",
  // "alice:x") gives ("bob", "x"). A value starting "token " and a value with no colon pass
  // through unchanged.
  if (colon == std::string::npos || token.starts_with("token ")) return {user, token};
  return {user.empty() ? token.substr(0, colon) : user, token.substr(colon + 1)};
}

core::Error syncGitCredential(const std::string& host, const std::string& rawUser, const std::string& rawToken,
                              bool local, const Deps& deps) {
  // With no token, no helper entry is set and nothing is approved.
  if (rawToken.empty()) return {};
  // deps.ensureHostHelper replaces the default when set; a failure is only warned, and approval
  // still goes ahead.
  auto err = deps.ensureHostHelper ? deps.ensureHostHelper(host) : ensureHostKOVCredentialHelper(host, deps);
  if (err) {
    logger::Warn("kov git credential helper auto-configuration failed", "error", err);
  }
  auto [user, token] = normalizeGitCredential(rawUser, rawToken);
  auto ctx = core::Context::Background().WithTimeout(kApproveTimeout);
  if (auto err = gitcred::Approve(ctx, host, "https", user, token)) {
    return core::Errorf("failed to sync credential to git: %w", err);
  }
  // With no user there is no credential username to record.
  if (user.empty()) return {};
  if (local) {
    if (auto err = gitcred::ConfigureLocalUsername(host, user)) {
      return core::Errorf("failed to configure repo-local credential username: %w", err);
    }
  } else if (auto err = gitcred::ConfigureGlobalUsername(host, user)) {
    return core::Errorf("failed to configure global credential username: %w", err);
  }
  return {};
}

core::Result<GitSyncTarget> resolveGitSyncTarget(const authstore::AuthConfig& store, const std::string& rawHost,
                                                 const std::string& account, const std::string& repo,
                                                 const Deps& deps) {
  std::string host = hostname::NormalizeHost(rawHost);
  // A whitespace-only account counts as not given.
  const bool accountGiven = !core::TrimSpace(account).empty();
  std::string user = accountGiven ? account : "";
  if (!repo.empty()) {
    if (auto pin = store.GetRepoAuth(repo)) {
      // The repository's pin fills only what is missing: an explicit host and an explicit account
      // win over it.
      if (host.empty()) host = hostname::NormalizeHost(pin->Host);
      if (!accountGiven) user = pin->User;
    }
  }
  // The host must be known before any account lookup.
  if (host.empty()) return core::NewError("host is required. Use --host or --repo");
  if (user.empty()) {
    // An active account comes first; otherwise a host with exactly one stored user takes that
    // user, and two or more leave user empty.
    if (auto active = store.GetActiveAccount(host); active.found && !active.value.empty()) {
      user = active.value;
    } else if (auto users = store.ListUsersForHost(host); users.size() == 1) {
      user = users.front();
    }
  }
  auto platform = resolvePlatformForHost(&store, host);
  // The platform's own tool is asked last.
  if (user.empty()) user = detectExternalUserForHost(platform, host, deps.lookups);
  if (user.empty()) return core::Errorf("multiple or no accounts found for %s. Use --account", host);

  // A stored, non-empty token wins over every outside source.
  if (auto t = store.GetTokenForUser(host, user); t.found && !t.value.empty()) {
    return GitSyncTarget{host, user, t.value};
  }
  // Outside credentials only for a host the user named for that platform,
  // and for a named account only when it is the outside account itself (a
  // token variable's name, or the user the platform's tool reports): the
  // platform's token never goes into git under somebody else's name.
  auto isOutsideAccount = [&] {
    // With no account named, the detected outside user is accepted as is.
    if (!accountGiven) return true;
    auto vars = nativeauth::PlatformTokenVariables(platform.str());
    if (std::find(vars.begin(), vars.end(), user) != vars.end()) return true;
    return detectExternalUserForHost(platform, host, deps.lookups) == user;
  };
  // Outside credentials are used only when their platform is the one resolved for this host.
  if (platform != models::PlatformUnknown && externalCredentialPlatform(&store, host, deps.lookups) == platform &&
      isOutsideAccount()) {
    if (auto t = resolveExternalTokenForHost(platform, host, user, deps.lookups); t && !t->empty()) {
      return GitSyncTarget{host, user, *t};
    }
  }
  auto cred = gitCredentialForUser(host, user, deps);
  // A failed fill and an empty password give the same message, and the underlying error is
  // dropped.
  if (!cred || cred->Password.empty()) return core::Errorf("account %q is not configured for %s", user, host);
  return GitSyncTarget{host, user, cred->Password};
}

core::Error ExecuteSyncGitWithoutKeyring(const std::string& host, const std::string& account,
                                         const std::string& repo, const Deps& deps) {
  // skipKeyring = true.
  return executeSyncGit(host, account, repo, true, deps);
}

core::Error executeSyncGit(const std::string& rawHost, const std::string& account, const std::string& repo,
                           bool skipKeyring, const Deps& deps) {
  std::string host = hostname::NormalizeHost(rawHost);
  // The account store is loaded with or without the keychain, as skipKeyring says.
  auto store = authstore::loadAuth(skipKeyring);
  if (!store) return core::Errorf("failed to load auth config: %w", store.err());
  auto target = resolveGitSyncTarget(**store, host, account, repo, deps);
  if (!target) return target.err();
  // A given repository makes the username repo-local; without one it goes into the global
  // configuration.
  return syncGitCredential(target->Host, target->User, target->Token, !repo.empty(), deps);
}

}  // namespace kov::credhelper
