// Accounts found outside the account store (the platforms' tools, the
// token variables, git's credential helper for the remotes' hosts), the
// table of accounts per host that `auth accounts` shows and the git sync
// target choice offers, and the check of each account.
#include <algorithm>

#include "authstore/auth_store.hpp"
#include "cli/auth.hpp"
#include "cli/auth_git.hpp"
#include "config/config.hpp"
#include "config/host.hpp"
#include "core/context.hpp"
#include "core/env.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "gitcred/gitcred.hpp"
#include "hostname/hostname.hpp"
#include "nativeauth/nativeauth.hpp"
#include "routing/routing.hpp"
#include "tools/tools.hpp"

namespace kov::cli {

namespace {

// One limit for each git credential fill, both when detecting accounts and when probing them.
constexpr core::Duration kGitFillTimeout = core::Second * 5;
// The name of an account gh holds a token for without naming its user.
constexpr const char* kGHPlaceholderUser = "github-user";

// An empty filter admits every host; otherwise it must equal the host exactly. The filter itself
// is not normalized.
bool admitted(const std::string& filter, const std::string& host) { return filter.empty() || filter == host; }

// Rows are de-duplicated by user name, so the first row for a user wins and keeps its source.
bool hasUser(const std::vector<authAccountInfo>& list, const std::string& user) {
  return std::any_of(list.begin(), list.end(), [&](const auto& a) { return a.user == user; });
}
// Token-variable rows are de-duplicated by source instead, because their user is the variable's
// name.
bool hasSource(const std::vector<authAccountInfo>& list, const std::string& source) {
  return std::any_of(list.begin(), list.end(), [&](const auto& a) { return a.source == source; });
}

// Adds an account found outside the store: active when the host had none.
void addExternal(AccountTable& table, const std::string& host, const std::string& user, const std::string& source) {
  // Example: the store has alice on github.com and gh reports alice and bob. alice is skipped, and
  // bob is added inactive because the list was not empty.
  auto& list = table[host];
  if (hasUser(list, user)) return;
  list.push_back(authAccountInfo{user, list.empty(), source});
}

std::string envValue(const char* name) { return core::Getenv(name); }

}  // namespace

core::Result<std::string> ghAuthStatusOutput(const std::string& host) {
  // The report is gh's for this host alone (named on its command line and
  // as its GH_HOST); a hanging gh costs the tools' default deadline once.
  return nativeauth::GetGHAuthStatus(host);
}

// If gh's status fails, the result is an empty list and the caller substitutes the placeholder
// user. The status comes through the factory's replaceable ghAuthStatus.
std::vector<std::string> detectGHUsersForHost(const Factory& f, const std::string& host) {
  auto out = f.ghAuthStatus(host);
  if (!out) return {};
  return nativeauth::GHStatusUsers(*out, host);
}

// Hosts come in this order: the platform's public host, its host variables, the tool's own hosts,
// the store's hosts for this platform, the config's platforms, and for gitlab glab's hosts last.
// Each is normalized, filtered and kept once.
std::vector<std::string> candidateHostsForPlatform(const std::string& platform, const std::string& filter) {
  std::vector<std::string> hosts;
  // Each host in its canonical form: GITLAB_HOST="https://gl.corp.test" is
  // the host gl.corp.test, asked about once.
  auto add = [&](const std::string& raw) {
    std::string h = hostname::NormalizeHost(raw);
    // An unset variable gives an empty string and adds nothing.
    if (h.empty() || !admitted(filter, h)) return;
    if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
  };
  auto addAll = [&](const core::Result<std::vector<std::string>>& list) {
    if (list) {
      for (const auto& h : *list) add(h);
    }
  };
  if (platform == "github") {
    add(std::string(config::PublicHostOf(models::PlatformGitHub)));
    add(envValue("GH_HOST"));
    addAll(nativeauth::GetGHHosts());
  } else if (platform == "gitlab") {
    add(std::string(config::PublicHostOf(models::PlatformGitLab)));
    add(envValue("GL_HOST"));
    add(envValue("GITLAB_HOST"));
  } else if (platform == "gitea" || platform == "forgejo") {
    add(std::string(config::PublicHostOf(models::PlatformType(platform))));
    addAll(nativeauth::GetTeaHosts());
  } else if (platform == "bitbucket") {
    add(std::string(config::PublicHostOf(models::PlatformBitbucket)));
    for (const auto& h : nativeauth::GetBitbucketHostsFromEnv()) add(h);
  } else {
    // An unknown platform gets no hosts at all, not even from the store or the config.
    return hosts;
  }
  // A store or config that fails to load is skipped; the hosts already gathered still count.
  if (auto store = authstore::LoadAuth(); store) {
    for (const auto& [key, entry] : (*store)->ListHosts()) {
      if (entry.Platform != platform) continue;
      // Store keys are either "host" or "user@host"; the host is what follows the first '@'.
      auto at = key.find('@');
      add(at == std::string::npos ? key : key.substr(at + 1));
    }
  }
  if (auto cfg = config::Load(); cfg) {
    for (const auto& p : cfg->Platforms) {
      if (p.Type == platform) add(p.Host);
    }
  }
  // glab's hosts come after the store's and the config's, so they only add hosts not already
  // listed.
  if (platform == "gitlab") addAll(nativeauth::GetGlabHosts());
  return hosts;
}

// Stored rows go in before the tools' rows, so a stored user keeps its row and source. A tool's
// account on a host that already has a row is never active.
AccountTable buildDetectedHostAccounts(const Factory& f, const authstore::AuthConfig* store,
                                       const std::string& filter) {
  AccountTable table;
  if (store) {
    for (const auto& [key, entry] : store->ListHosts()) {
      auto at = key.find('@');
      std::string host = at == std::string::npos ? key : key.substr(at + 1);
      std::string user = at == std::string::npos ? entry.User : key.substr(0, at);
      if (!admitted(filter, host)) continue;
      auto active = store->GetActiveAccount(host);
      // When the store records an active account for the host, only that user is active. Otherwise
      // a row is active when its user equals the entry's User, which always holds for bare-host
      // keys.
      bool isActive = active.found ? active.value == user : user == entry.User;
      auto& list = table[host];
      if (!hasUser(list, user)) list.push_back(authAccountInfo{user, isActive, entry.Source});
    }
  }
  detectCLIAccounts(f, table, filter);
  return table;
}

void detectCLIAccounts(const Factory& f, AccountTable& table, const std::string& filter) {
  // Each tool is consulted only when FindTool finds it. A host is used only if the tool yields a
  // token for it.
  if (!tools::FindTool("gh").empty()) {
    for (const auto& host : candidateHostsForPlatform("github", filter)) {
      if (!nativeauth::GetGHAuthTokenForHost(host, "")) continue;
      auto users = detectGHUsersForHost(f, host);
      // gh has a token but names no user, so the placeholder row stands for that token.
      if (users.empty()) users.push_back(kGHPlaceholderUser);
      for (const auto& u : users) addExternal(table, host, u, "gh CLI");
    }
  }
  if (!tools::FindTool("glab").empty()) {
    for (const auto& host : candidateHostsForPlatform("gitlab", filter)) {
      if (!nativeauth::GetGlabAuthToken(host)) continue;
      auto user = nativeauth::GetGlabCurrentUser(host);
      // When glab names no user, the host name is used as the row's user.
      addExternal(table, host, user && !user->empty() ? *user : host, "glab CLI");
    }
  }
  if (!tools::FindTool("tea").empty()) {
    auto hosts = candidateHostsForPlatform("gitea", filter);
    // gitea and forgejo hosts are joined and may repeat. A repeated host adds nothing, since
    // addExternal skips known users.
    for (const auto& h : candidateHostsForPlatform("forgejo", filter)) hosts.push_back(h);
    for (const auto& host : hosts) {
      if (!nativeauth::GetTeaAuthToken(host)) continue;
      auto names = nativeauth::GetTeaLoginNames(host);
      if (!names || names->empty()) {
        addExternal(table, host, host, "tea CLI");
      } else {
        for (const auto& n : *names) addExternal(table, host, n, "tea CLI");
      }
    }
  }
  // Bitbucket is checked with no tool present. The row is named after the variable, so
  // detectEnvAccounts later skips the same source on that host.
  for (const auto& host : candidateHostsForPlatform("bitbucket", filter)) {
    auto token = nativeauth::GetBitbucketTokenForHost(host);
    if (token && !token->empty()) addExternal(table, host, "BITBUCKET_TOKEN", "env:BITBUCKET_TOKEN");
  }
}

void detectEnvAccounts(AccountTable& table, const std::string& filter) {
  // The variable's name doubles as the row's user. Its source is "env:" followed by the name,
  // which probeDetectedAccount strips.
  static const std::tuple<const char*, const char*> rows[] = {{"GITHUB_TOKEN", "env:GITHUB_TOKEN"},
                                                              {"GH_TOKEN", "env:GH_TOKEN"},
                                                              {"GITLAB_TOKEN", "env:GITLAB_TOKEN"},
                                                              {"BITBUCKET_TOKEN", "env:BITBUCKET_TOKEN"}};
  for (const auto& [var, source] : rows) {
    if (envValue(var).empty()) continue;
    // Only on the host the variable serves, never on every host of its
    // platform: a token is tried where it would be used.
    std::string host = nativeauth::TokenVariableHost(var);
    // The row goes only on the host the variable serves; a variable with no such host is skipped.
    if (host.empty() || !admitted(filter, host)) continue;
    auto& list = table[host];
    // GITHUB_TOKEN and GH_TOKEN have different sources, so both can appear on one host.
    if (hasSource(list, source)) continue;
    list.push_back(authAccountInfo{var, list.empty(), source});
  }
}

// git's helper is asked once for each distinct normalized remote host. A host it has nothing for,
// or whose fill fails or times out, is skipped.
void detectGitCredentialAccounts(AccountTable& table, const std::string& filter) {
  auto remotes = detect::ParseRemotes();
  if (!remotes) return;
  std::vector<std::string> seen;
  for (const auto& r : *remotes) {
    const std::string host = hostname::NormalizeHost(r.Host);
    if (host.empty() || !admitted(filter, host)) continue;
    if (std::find(seen.begin(), seen.end(), host) != seen.end()) continue;
    seen.push_back(host);
    auto ctx = core::Context::Background().WithTimeout(kGitFillTimeout);
    auto cred = gitcred::Fill(ctx, host, "https", "");
    // The context is cancelled as soon as Fill returns, so its deadline covers only that one call.
    ctx.Cancel();
    if (!cred) continue;
    auto& list = table[host];
    // A credential without a username is shown as "token-user", which the probe turns back into an
    // empty username.
    std::string user = cred->Username.empty() ? "token-user" : cred->Username;
    if (!hasUser(list, user)) list.push_back(authAccountInfo{user, true, "git credential"});
  }
}

// Runs the same detectors as the listing, without the store's rows, so for a host with no stored
// account the tools' rows are added first and can be active.
void detectExternalAccounts(const Factory& f, AccountTable& table, const std::string& filter) {
  detectCLIAccounts(f, table, filter);
  detectEnvAccounts(table, filter);
  detectGitCredentialAccounts(table, filter);
}

executor::ProbeResult probeDetectedAccount(const authstore::AuthConfig* store, const std::string& host,
                                           const authAccountInfo& account) {
  // The platform is guessed from the host name, but the store's recorded platform for the host
  // wins when it is non-empty.
  std::string platform = getPlatformTypeFromHost(host);
  if (store) {
    if (auto p = store->GetPlatformForHost(host); p.found && !p.value.empty()) platform = p.value;
  }
  const std::string& source = account.source;
  // The user the token must belong to. A token variable's row is named
  // after the variable, not a user: its token is valid whoever it names.
  std::string user = account.user;
  std::string token;
  // A stored account with no token fails without any request. With no store at all, the probe runs
  // with an empty token.
  if (source.empty() || source == "kov-file") {
    if (store) {
      auto t = store->GetTokenForUser(host, account.user);
      if (!t.found) return {false, core::NewError("no stored token")};
      token = t.value;
    }
  } else if (source == "gh CLI" || source == "glab CLI" || source == "tea CLI") {
    // gh's placeholder user is nobody gh knows: the host's own token.
    std::string ghUser = account.user == kGHPlaceholderUser ? "" : account.user;
    core::Result<std::string> t = source == "gh CLI"     ? nativeauth::GetGHAuthTokenForHost(host, ghUser)
                                  : source == "glab CLI" ? nativeauth::GetGlabAuthToken(host)
                                                         : nativeauth::GetTeaAuthToken(host);
    if (!t) return {false, t.err()};
    token = *t;
  } else if (source == "env:GH_TOKEN" || source == "env:GITHUB_TOKEN" || source == "env:GITLAB_TOKEN" ||
             source == "env:BITBUCKET_TOKEN") {
    // substr(4) drops "env:", so "env:GH_TOKEN" reads GH_TOKEN. The user is cleared because the
    // variable's name is not a user.
    token = envValue(source.substr(4).c_str());
    user.clear();
  } else if (source == "git credential") {
    auto ctx = core::Context::Background().WithTimeout(kGitFillTimeout);
    // "token-user" becomes an empty username so the fill is not tied to a user that does not
    // exist.
    auto cred = gitcred::Fill(ctx, host, "https", account.user == "token-user" ? "" : account.user);
    ctx.Cancel();
    if (!cred) return {false, cred.err()};
    token = cred->Password;
  } else if (store) {
    if (auto t = store->GetTokenForUser(host, account.user); t.found) token = t.value;
  }
  return executor::ProbeAccountAuthorization(host, user, token, platform);
}

void validateDetectedAccounts(const authstore::AuthConfig* store, AccountTable& table) {
  for (auto& [host, list] : table) {
    for (auto& account : list) {
      auto probe = probeDetectedAccount(store, host, account);
      account.authorized = probe.authorized;
      // A successful probe leaves an empty error, so verbose output adds nothing.
      account.authError = probe.err ? probe.err.what() : "";
    }
  }
}

// Builds the same unfiltered table as the listing, but does not probe it. Each host's users are
// appended after the names already present, skipping empty and repeated names; the active flags
// are not used.
void addExternalSyncAccounts(const Factory& f, SyncAccountTable& users) {
  auto store = authstore::LoadAuth();
  AccountTable table = buildDetectedHostAccounts(f, store ? store->get() : nullptr, "");
  detectEnvAccounts(table, "");
  detectGitCredentialAccounts(table, "");
  for (const auto& [host, list] : table) {
    auto& names = users[host];
    for (const auto& a : list) {
      if (!a.user.empty() && std::find(names.begin(), names.end(), a.user) == names.end()) names.push_back(a.user);
    }
  }
}

}  // namespace kov::cli
