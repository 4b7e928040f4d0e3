/*
 * Runs the account operations: login, logout of a host or of one account, switching or pinning an
 * account, the status report and token probing. Each change takes the store lock through
 * loadLocked, changes the loaded store and writes it with saveLocked inside one block scope. The
 * lock is released when that scope ends. Git credential sync runs after that scope, outside the
 * lock. Calls that reach the network, git or the working copy go through AuthDeps, so a caller can
 * replace them.
 */
#include "executor/auth.hpp"

#include <algorithm>
#include <cerrno>

#include "adapter/factory.hpp"
#include "authstore/auth_file.hpp"
#include "authstore/auth_store.hpp"
#include "config/host.hpp"
#include "config/validate.hpp"
#include "core/context.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "credhelper/external_credentials.hpp"
#include "credhelper/git_credential_helper.hpp"
#include "credhelper/git_setup.hpp"
#include "errors/kov_error.hpp"
#include "hostname/hostname.hpp"
#include "http/http.hpp"
#include "logger/logger.hpp"
#include "nativeauth/nativeauth.hpp"
#include "routing/routing.hpp"
#include "platform/platform.hpp"
#include "secureauth/encrypted_file.hpp"
#include "tools/tools.hpp"

namespace kov::executor {

namespace {

// Each token probe is bounded to ten seconds, so an unreachable server makes the probe fail
// instead of waiting.
constexpr core::Duration kProbeTimeout = core::Second * 10;

// The destructor cancels the timeout context on every return path of TokenLogin.
struct CancelOnExit {
  core::Context ctx;
  ~CancelOnExit() { ctx.Cancel(); }
};

// The host part of a store key: the text after the "@" of a further
// account's key, else the key itself.
std::string hostOfKey(const std::string& key) {
  auto at = key.find('@');
  return at == std::string::npos ? key : key.substr(at + 1);
}

// A load, change and save of the account store under its lock, through the
// storage the user chose.
struct LockedStore {
  // The lock lives as long as the LockedStore. Callers keep it in a block so the lock is released
  // only after the save.
  std::unique_ptr<authstore::authStoreLock> lock;
  std::shared_ptr<authstore::AuthConfig> store;
};

core::Result<LockedStore> loadLocked() {
  // The lock is taken before the load, so the loaded store cannot be changed by another locked
  // writer before it is saved.
  auto lock = authstore::LockAuthStore();
  if (!lock) return core::Errorf("failed to load auth config: %w", lock.err());
  auto store = authstore::LoadAuth();
  if (!store) return core::Errorf("failed to load auth config: %w", store.err());
  return LockedStore{std::move(*lock), *store};
}

core::Error saveLocked(authstore::AuthConfig& store) {
  if (auto err = store.saveLocked(false)) return core::Errorf("failed to save auth config: %w", err);
  return {};
}

// The account's token from the store, else from the platform's own tool or
// the environment.
std::string externalToken(const authstore::AuthConfig& store, const std::string& host, const std::string& user) {
  auto platform = credhelper::resolvePlatformForHost(&store, host);
  auto token = credhelper::resolveExternalTokenForHost(platform, host, user);
  // Returns an empty string when no source has a token; callers treat empty as not configured.
  return token ? *token : "";
}

core::Error probeOrFail(const AuthDeps& deps, const std::string& host, const std::string& user,
                        const std::string& token, const std::string& platform) {
  auto probe = deps.probeAccountAuthorization(host, user, token, platform);
  if (probe.authorized) return {};
  // A probe that fails without an error still gets a cause, so the message always names why.
  core::Error cause = probe.err ? probe.err : core::NewError("authorization failed");
  return core::Errorf("account %s on %s is not authorized: %w", core::Quote(user), host, cause);
}

}  // namespace

std::string defaultHostForPlatform(const std::string& platform) {
  auto host = platform::PublicHostOf(models::PlatformType(platform));
  // A platform with no public host falls back to the GitHub public host.
  return std::string(host.empty() ? models::PublicGitHubHost : host);
}

std::string storageLocation(const authstore::StorageType& storage) {
  if (storage == authstore::StorageTypeKeyring) return "system keyring";
  if (storage == authstore::StorageTypeSSHKey) {
    auto p = secureauth::Path();
    // A path that cannot be resolved gives an empty location, not an error.
    return p ? *p : "";
  }
  auto p = authstore::defaultAuthFileStore().targetPath();
  return p ? *p : "";
}

bool InsideWorkingCopy() {
  auto args = tools::SafeDirectoryArgs();
  args.insert(args.end(), {"rev-parse", "--git-dir"});
  tools::RunOptions opts;
  opts.env = tools::GitNoPromptEnv();
  // Success of `git rev-parse --git-dir` means inside a working copy. The no-prompt environment
  // keeps git from asking for input.
  return tools::RunGit(core::Context::Background(), args, opts).ok();
}

core::Error defaultSyncGitCredential(const std::string& host, const std::string& user, const std::string& token,
                                     bool local) {
  return credhelper::syncGitCredential(host, user, token, local);
}

core::Result<LoginResult> ExecuteLogin(const std::string& host, const std::string& platform, const std::string& user,
                                       const std::string& token) {
  return executeLogin(host, platform, user, token, AuthDeps());
}

core::Result<LoginResult> executeLogin(const std::string& rawHost, const std::string& platform,
                                       const std::string& givenUser, const std::string& token, const AuthDeps& deps) {
  std::string host = hostname::NormalizeHost(rawHost);
  // Checked before host defaulting and validation, so a missing token is reported first, with its
  // hint.
  if (token.empty()) {
    return core::Error(errors::New(errors::ErrorTypeAuth, "token is required")
                           ->WithSuggestion("Use --token flag or run 'kov auth login' without flags for interactive mode"));
  }
  // The host falls back to github's public host when no platform is given. The platform stays
  // empty for validation and SetToken.
  if (host.empty()) host = defaultHostForPlatform(platform.empty() ? "github" : platform);
  if (auto err = config::ValidateAuthConfig(host, platform, givenUser, token)) {
    return core::Errorf("failed to validate auth config: %w", err);
  }
  // A token alone is stored under the user it belongs to, as the platform
  // names them: never over another user's account, never without a user
  // when one can be known.
  std::string user = givenUser;
  core::Error unnamed;
  if (user.empty()) {
    std::string kind = platform;
    if (kind.empty()) {
      config::Config cfg = config::LoadSafe();
      // With no platform given, the kind comes from the config's routing for this host; no store
      // is consulted.
      kind = routing::ResolvePlatformForHostDeterministic(nullptr, &cfg, host).str();
    }
    auto login = deps.tokenLogin(host, kind, token);
    // A name from the platform becomes the user. An empty name or an error leaves user empty and
    // keeps the reason in unnamed for the refusal message.
    if (login && !login->empty()) {
      user = *login;
    } else {
      unnamed = login ? core::NewError("the platform named no user") : login.err();
    }
  }
  LoginResult result;
  {
    auto locked = loadLocked();
    if (!locked) return locked.err();
    auto& store = *locked->store;
    if (user.empty()) {
      // Without a user the token would take the host's own entry.
      if (auto hosts = store.ListHosts(); hosts.count(host) && !hosts.at(host).User.empty()) {
        return core::Errorf(
            "cannot tell whose token this is (%v), and %s already keeps the account of %s; name the user with --user",
            unnamed, host, hosts.at(host).User);
      }
    }
    // An empty user stores the token as the host's own entry, and only a named user is made
    // active.
    store.SetToken(host, token, user, platform);
    if (!user.empty()) {
      if (auto err = store.SetActiveAccount(host, user)) return core::Errorf("failed to set active account: %w", err);
    }
    if (auto err = saveLocked(store)) return err;
    // The result is taken while the store is still loaded, before the lock is released.
    result = LoginResult{host, store.GetStorageType(), storageLocation(store.GetStorageType()), user};
  }
  if (auto err = deps.syncGitCredential(host, user, token, false)) {
    logger::Warn("git credential sync failed", "error", err.what());
  }
  return result;
}

std::vector<std::string> resolveHostsForPlatform(const authstore::AuthConfig* store, const config::Config* cfg,
                                                 const std::string& platform) {
  std::vector<std::string> hosts;
  // A null store or an empty platform gives no hosts.
  if (!store || platform.empty()) return hosts;
  const auto entries = store->ListHosts();
  const std::string fallback = defaultHostForPlatform(platform);
  for (const auto& [key, entry] : entries) {
    std::string host = hostOfKey(key);
    // Keys "alice@h", "bob@h" and "h" yield "h" once, at its first appearance, so the store's
    // order is kept.
    if (std::find(hosts.begin(), hosts.end(), host) != hosts.end()) continue;
    std::string found = routing::ResolvePlatformForHost(store, cfg, host).str();
    // When routing cannot tell, the platform recorded on the entry decides.
    if (found == models::PlatformUnknown.str() && !entry.Platform.empty()) found = entry.Platform;
    // An entry with no platform and unknown routing counts only for its platform's public host.
    // For platform "gitlab", that is the host from defaultHostForPlatform("gitlab").
    if (found == platform ||
        (found == models::PlatformUnknown.str() && entry.Platform.empty() && host == fallback)) {
      hosts.push_back(host);
    }
  }
  return hosts;
}

namespace {

// The host a logout without --host means: the one stored host of the
// platform, or its public host when none is stored.
core::Result<std::string> logoutHostOfPlatform(const authstore::AuthConfig& store, const std::string& platform) {
  if (platform.empty()) return core::Error(errors::ErrRequired("platform"));
  config::Config cfg = config::LoadSafe();
  auto hosts = resolveHostsForPlatform(&store, &cfg, platform);
  // With nothing stored for the platform, its public host is returned, not an error.
  if (hosts.empty()) return defaultHostForPlatform(platform);
  if (hosts.size() == 1) return hosts.front();
  // Two stored hosts "a" and "b" give an error ending in "a, b".
  return core::Errorf("multiple hosts are configured for %s. Use --host to choose one: %s", platform,
                      core::Join(hosts, ", "));
}

}  // namespace

core::Error ExecuteLogout(const std::string& rawHost, const std::string& platform, bool all) {
  std::string host = hostname::NormalizeHost(rawHost);
  auto locked = loadLocked();
  if (!locked) return locked.err();
  auto& store = *locked->store;
  if (all) {
    // Every key is removed, the bare host keys and the "user@host" keys alike.
    for (const auto& [key, entry] : store.ListHosts()) store.RemoveHost(key);
  } else {
    if (host.empty()) {
      auto resolved = logoutHostOfPlatform(store, platform);
      if (!resolved) return resolved.err();
      host = *resolved;
    }
    store.RemoveHost(host);
  }
  return saveLocked(store);
}

core::Result<LogoutAccountResult> ExecuteLogoutAccount(const std::string& rawHost, const std::string& platform,
                                                       const std::string& user) {
  // Checked before the store is loaded or locked.
  if (user.empty()) return core::Error(errors::ErrRequired("account"));
  std::string host = hostname::NormalizeHost(rawHost);
  auto locked = loadLocked();
  if (!locked) return locked.err();
  auto& store = *locked->store;
  if (host.empty()) {
    auto resolved = logoutHostOfPlatform(store, platform);
    if (!resolved) return resolved.err();
    host = *resolved;
  }
  // The active account is read before removal, so the result can tell whether it changed.
  const auto before = store.GetActiveAccount(host);
  if (!store.RemoveAccount(host, user)) return core::Errorf("no account %q stored for %s", user, host);
  if (auto err = saveLocked(store)) return err;
  LogoutAccountResult result{host, ""};
  // NowActive is set only when the removed user was active and some account is active afterwards.
  // For example, removing active "bob" with "alice" left gives "alice".
  if (auto after = store.GetActiveAccount(host); before.found && before.value == user && after.found) {
    result.NowActive = after.value;
  }
  return result;
}

core::Error ExecuteSwitchAccount(const std::string& host, const std::string& user, const std::string& repo) {
  return executeSwitchAccount(host, user, repo, AuthDeps());
}

core::Error executeSwitchAccount(const std::string& rawHost, const std::string& user, const std::string& repo,
                                 const AuthDeps& deps) {
  std::string host = hostname::NormalizeHost(rawHost);
  if (auto err = config::ValidateAuthConfig(host, "", user, "")) {
    return core::Errorf("failed to validate auth config: %w", err);
  }
  std::string token;
  // Git sync writes into the working copy's configuration only for a pin.
  bool local = !repo.empty();
  {
    auto locked = loadLocked();
    if (!locked) return locked.err();
    auto& store = *locked->store;
    const std::string platform = credhelper::resolvePlatformForHost(&store, host).str();
    if (!repo.empty()) {
      // "octo/hello" splits into two parts; "octo" and "a/b/c" are rejected.
      auto parts = core::Split(repo, "/");
      if (parts.size() != 2) return core::Errorf("invalid repo format, expected owner/repo, got: %s", repo);
      if (auto err = config::ValidateRepoInfo(parts[0], parts[1], host, "")) {
        return core::Errorf("failed to validate repo: %w", err);
      }
      // The pin's user name goes into the working copy's configuration: a
      // pin that could not be finished is not saved either.
      if (!deps.insideWorkingCopy()) {
        return core::Errorf(
            "cannot pin %s: the current directory is not inside a git working copy; run the command in the "
            "repository's working copy",
            repo);
      }
      auto stored = store.GetTokenForUser(host, user);
      // The stored token for this user comes first; a token from outside is used only when none is
      // stored.
      token = stored.found ? stored.value : externalToken(store, host, user);
      if (token.empty()) return core::Error(errors::ErrNotConfigured(user, host));
      if (auto err = probeOrFail(deps, host, user, token, platform)) return err;
      store.SetRepoAuth(repo, authstore::RepoAuth{host, user, "kov-file"});
    } else {
      // When making the user active fails, a token from outside is stored and the switch is tried
      // once more. Without such a token, the first error is returned.
      if (auto err = store.SetActiveAccount(host, user)) {
        std::string outside = externalToken(store, host, user);
        if (outside.empty()) return err;
        store.SetToken(host, outside, user, platform);
        if (auto again = store.SetActiveAccount(host, user)) return again;
      }
      auto stored = store.GetTokenForUser(host, user);
      // The token is read back from the store, so the probe checks the token that will be used.
      if (!stored.found || stored.value.empty()) return core::Error(errors::ErrNotConfigured(user, host));
      token = stored.value;
      if (auto err = probeOrFail(deps, host, user, token, platform)) return err;
    }
    // Saved only after the probe passed. An earlier return releases the lock without writing, so
    // the store stays as it was.
    if (auto err = saveLocked(store)) return err;
  }
  // The store is already saved here, so a failed git sync is returned while the switch stays in
  // effect.
  return deps.syncGitCredential(host, user, token, local);
}

core::Result<AuthStatusResult> ExecuteAuthStatus() { return executeAuthStatus(credhelper::Deps{}); }

core::Result<AuthStatusResult> executeAuthStatus(const credhelper::Deps& deps, const AuthDeps& accounts) {
  AuthStatusResult result;
  // The helper line comes first, and only for a helper that can hold tokens.
  if (auto helper = deps.lookups.detectCredentialHelper(); helper && helper->SupportsTokens) {
    AuthStatusEntry line;
    line.Host = "credential-helper";
    line.Auth.Protocol = "https";
    line.Auth.Source = helper->Type.str();
    line.Source = helper->Type.str();
    result.Entries.push_back(std::move(line));
  }
  auto loaded = authstore::LoadAuth();
  // Status only reads, so it loads without taking the lock.
  if (!loaded) return core::Errorf("failed to load auth config: %w", loaded.err());
  const auto& store = **loaded;
  const auto pins = store.ListRepoToAuth();
  for (const auto& [key, entry] : store.ListHosts()) {
    AuthStatusEntry e;
    e.Host = hostOfKey(key);
    e.Key = key;
    e.Auth = entry;
    e.Source = entry.Source.empty() ? "kov-file" : entry.Source;
    // Only the first pin that matches this host and user is shown.
    for (const auto& [repoKey, pin] : pins) {
      if (pin.Host == e.Host && pin.User == entry.User) {
        e.Repo = repoKey;
        break;
      }
    }
    auto active = store.GetActiveAccount(e.Host);
    // An entry without a user is never marked active.
    e.IsActive = !entry.User.empty() && active.found && active.value == entry.User;
    std::string platform = entry.Platform;
    // A blank or unknown stored platform is resolved from the host.
    if (platform.empty() || platform == models::PlatformUnknown.str()) {
      platform = credhelper::resolvePlatformForHost(&store, e.Host).str();
    }
    // Probes run one entry after another. With the default probe each is bounded by kProbeTimeout,
    // so several unreachable hosts add up.
    auto probe = accounts.probeAccountAuthorization(e.Host, entry.User, entry.Token, platform);
    e.Authorized = probe.authorized;
    if (probe.err) {
      e.AuthError = probe.err.what();
      e.AuthProbeUnavailable = isAuthProbeUnavailable(probe.err);
    }
    result.Entries.push_back(std::move(e));
  }
  if (auto repo = deps.detectCurrentRepository(); repo) {
    result.DetectedRepo = DetectedRepoInfo{repo->Owner, repo->Repo, repo->AuthType};
  }
  return result;
}

core::Result<std::string> TokenLogin(const std::string& rawHost, const std::string& platform,
                                     const std::string& token) {
  std::string host = hostname::NormalizeHost(rawHost);
  // A token of only whitespace counts as missing.
  if (core::TrimSpace(token).empty()) return core::NewError("missing token");
  // An unknown platform is rejected here, before any network call.
  if (config::PublicHostOf(models::PlatformType(platform)).empty()) {
    return core::Errorf("unknown platform for %s", host);
  }
  // The host's configured API (an enterprise or self-hosted server), as a
  // connection would use it.
  config::Config cfg = config::LoadSafe();
  std::string apiBase = routing::ResolveAPIBaseURL(&cfg, platform, host);
  auto adapter = adapter::NewAdapter(models::PlatformType(platform), host, apiBase, token);
  if (!adapter) return adapter.err();
  CancelOnExit limited{core::Context::Background().WithTimeout(kProbeTimeout)};
  // For github, gitlab and gitea the auth status answers. Its first entry's user is taken, and an
  // empty answer gives an empty name.
  if (auto auth = (*adapter)->Auth(); auth && (platform == "github" || platform == "gitlab" || platform == "gitea")) {
    auto status = auth->Status(limited.ctx);
    if (!status) return status.err();
    return status->empty() ? std::string() : status->front().User;
  }
  // Other platforms fall back to the current-user call.
  if (auto users = (*adapter)->User()) {
    // Forgejo and Bitbucket are asked too: a token is not taken on trust.
    auto me = users->Me(limited.ctx);
    if (!me) return me.err();
    return me->Login;
  }
  // Reached only when the adapter offers neither service.
  return core::Errorf("credential validation is unsupported for platform %s", platform);
}

ProbeResult ProbeAccountAuthorization(const std::string& host, const std::string& user, const std::string& token,
                                      const std::string& platform) {
  auto login = TokenLogin(host, platform, token);
  if (!login) return {false, login.err()};
  // Names are compared without case, so "Alice" passes for "alice". An empty login from the
  // platform is accepted for any user.
  if (!user.empty() && !login->empty() && !core::EqualFold(user, *login)) {
    return {false, core::Errorf("authorized as %s, not %s", *login, user)};
  }
  return {true, {}};
}

bool isAuthProbeUnavailable(const core::Error& err) {
  if (!err) return false;
  // A passed deadline, such as the ten-second probe limit, counts as unavailable.
  if (core::Is(err, core::DeadlineExceeded())) return true;
  // An answer with a status says the server judged the token.
  if (http::StatusOf(err) != 0) return false;
  // No answer at all: refused, unreachable, unresolved, timed out.
  if (core::As<http::RequestError>(err)) return true;
  // When the error carries no type or status to judge by, its lowercased text is searched for the
  // network fragments below.
  std::string text = core::ToLower(err.what());
  for (const char* fragment : {"lookup ", "no such host", "network is unreachable", "connection refused",
                               "operation not permitted", "i/o timeout", "could not resolve", "couldn't connect"}) {
    if (core::Contains(text, fragment)) return true;
  }
  return false;
}

}  // namespace kov::executor
