// Finding the accounts git may use and choosing one.
#include "tui/git_target.hpp"

#include <algorithm>
#include <map>

#include "authstore/auth_store.hpp"
#include "config/config.hpp"
#include "config/host.hpp"
#include "core/context.hpp"
#include "core/env.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/types.hpp"
#include "nativeauth/nativeauth.hpp"
#include "executor/auth.hpp"
#include "gitcred/gitcred.hpp"
#include "hostname/hostname.hpp"
#include "tools/tools.hpp"
#include "tui/inputs.hpp"

namespace kov::tui {

namespace {

// The name of an account gh holds a token for without naming its user.
constexpr const char* kGHPlaceholderUser = "github-user";

// The host of a store key: "host" or "user@host".
std::string hostOfKey(const std::string& key) {
  // The host is everything after the first '@', so "u@h" gives "h". A key with no '@' is already a
  // bare host and is returned unchanged.
  auto at = key.find('@');
  return at == std::string::npos ? key : key.substr(at + 1);
}

// A "user@host" key names its own user. A bare host key falls back to the user recorded inside the
// entry, which may be empty.
std::string userOfEntry(const std::string& key, const authstore::HostAuth& entry) {
  auto at = key.find('@');
  return at == std::string::npos ? entry.User : key.substr(0, at);
}

// An ordered list of canonical host names without repeats or empty names.
struct orderedHosts {
  // Insertion order is kept, so the first source that names a host decides where that host appears
  // in the offered list.
  std::vector<std::string> list;
  void add(const std::string& raw) {
    // Names are normalized before the duplicate check, so two spellings with the same canonical
    // form collapse into one entry. A name that normalizes to empty is dropped, which keeps unset
    // variables from adding a blank host.
    std::string h = hostname::NormalizeHost(raw);
    if (!h.empty() && std::find(list.begin(), list.end(), h) == list.end()) list.push_back(h);
  }
  // A failed tool lookup adds nothing, so it never makes the whole candidate list fail.
  void addAll(const core::Result<std::vector<std::string>>& hs) {
    if (hs) {
      for (const auto& h : *hs) add(h);
    }
  }
};

}  // namespace

// The order of the add calls is the order of the result: the public host first, then the
// platform's host variables and tool hosts, then stored entries of this kind, then the
// configuration's platforms. glab's hosts come last, and only for GitLab.
std::vector<std::string> tuiCandidateHostsForPlatform(const authstore::AuthConfig* store, const std::string& kind) {
  orderedHosts out;
  if (kind == "github") {
    out.add(std::string(models::PublicGitHubHost));
    out.add(core::Getenv("GH_HOST"));
    out.addAll(nativeauth::GetGHHosts());
  } else if (kind == "gitlab") {
    out.add(std::string(models::PublicGitLabHost));
    out.add(core::Getenv("GL_HOST"));
    out.add(core::Getenv("GITLAB_HOST"));
  } else if (kind == "gitea") {
    out.add(std::string(models::PublicGiteaHost));
    out.addAll(nativeauth::GetTeaHosts());
  } else if (kind == "forgejo") {
    out.add(std::string(models::PublicForgejoHost));
    out.addAll(nativeauth::GetTeaHosts());
  } else if (kind == "bitbucket") {
    out.add(std::string(models::PublicBitbucketHost));
    for (const auto& h : nativeauth::GetBitbucketHostsFromEnv()) out.add(h);
  } else {
    // An unrecognized kind returns an empty list before the store and the configuration are read.
    return {};
  }
  if (store) {
    for (const auto& [key, entry] : store->ListHosts()) {
      // Only stored entries recorded for this same platform contribute, and only the host part of
      // their key.
      if (entry.Platform == kind) out.add(hostOfKey(key));
    }
  }
  auto cfg = config::LoadSafe();
  for (const auto& p : cfg.Platforms) {
    // A configured platform entry adds its host only when its type matches the kind exactly.
    if (p.Type == kind) out.add(p.Host);
  }
  if (kind == "gitlab") out.addAll(nativeauth::GetGlabHosts());
  return out.list;
}

std::vector<std::string> detectGHUsersForHost(const std::string& host) {
  // gh's report for this host alone; the tool runner adds its default
  // deadline, so a hung gh never holds the screen for good.
  auto report = nativeauth::GetGHAuthStatus(host);
  // A failed gh status query yields no users rather than an error. The caller still keeps the host
  // because gh gave a token for it.
  if (!report) return {};
  return nativeauth::GHStatusUsers(*report, host);
}

// The choice works in two passes. It first gathers hosts and users from the store, gh, glab, tea,
// the Bitbucket variables and the token variables. It then asks for a host only when more than one
// was found, and for a user only when the chosen host has more than one.
core::Result<GitAuthTarget> selectGitAuthTarget() {
  // The accounts of the storage in use, the system keychain included.
  auto loaded = authstore::LoadAuth();
  // Only a failure to load the store aborts the choice. Every tool lookup below that fails merely
  // skips its host.
  if (!loaded) return loaded.err();
  const authstore::AuthConfig* store = loaded->get();

  authstore::HostAuthMap hostTable;  // host -> an entry recording the platform it was found for
  // hostOrder remembers first-seen order. It is needed because, when exactly one host exists, the
  // code takes that host from here rather than from the map.
  std::vector<std::string> hostOrder;
  std::map<std::string, std::vector<std::string>> userTable;
  // The first platform recorded for a host wins. A later source naming the same host only adds
  // users to it.
  auto addHost = [&](const std::string& host, const std::string& platform) {
    if (host.empty()) return;
    if (!hostTable.count(host)) {
      authstore::HostAuth h;
      h.Platform = platform;
      hostTable[host] = h;
      hostOrder.push_back(host);
    }
  };
  auto addUser = [&](const std::string& host, const std::string& user) {
    // Users may repeat across sources at this stage; duplicates are removed when the final list
    // for the chosen host is built.
    if (!user.empty()) userTable[host].push_back(user);
  };

  if (store) {
    for (const auto& [key, entry] : store->ListHosts()) {
      auto host = hostOfKey(key);
      addHost(host, entry.Platform);
      addUser(host, userOfEntry(key, entry));
    }
  }
  for (const auto& host : tuiCandidateHostsForPlatform(store, "github")) {
    // A host counts for GitHub only if gh hands out a token for it. The empty user asks gh for the
    // host's own token, without naming an account.
    if (!nativeauth::GetGHAuthTokenForHost(host, "")) continue;
    addHost(host, "github");
    for (const auto& u : detectGHUsersForHost(host)) addUser(host, u);
  }
  for (const auto& host : tuiCandidateHostsForPlatform(store, "gitlab")) {
    if (!nativeauth::GetGlabAuthToken(host)) continue;
    addHost(host, "gitlab");
    // glab contributes at most one user per host: its current user, if it reports one.
    if (auto u = nativeauth::GetGlabCurrentUser(host)) addUser(host, *u);
  }
  for (const char* kind : {"gitea", "forgejo"}) {
    for (const auto& host : tuiCandidateHostsForPlatform(store, kind)) {
      // Gitea and Forgejo both read tea's logins, so a host listed under both kinds keeps the
      // platform of the first kind, "gitea".
      if (!nativeauth::GetTeaAuthTokenForLogin(host, "")) continue;
      addHost(host, kind);
      if (auto names = nativeauth::GetTeaLoginNames(host)) {
        for (const auto& n : *names) addUser(host, n);
      }
    }
  }
  for (const auto& host : tuiCandidateHostsForPlatform(store, "bitbucket")) {
    auto token = nativeauth::GetBitbucketTokenForHost(host);
    // A missing token and an empty token are both skipped.
    if (!token || token->empty()) continue;
    addHost(host, "bitbucket");
    // The variable's name is recorded as the user, so the choice shows where the token comes from.
    addUser(host, "BITBUCKET_TOKEN");
  }
  // Each set variable adds one account, only on the host TokenVariableHost gives for it.
  // GITHUB_TOKEN and GH_TOKEN can therefore both land on the same host as two separate users.
  static const std::pair<const char*, const char*> envRows[] = {
      {"GITHUB_TOKEN", "github"}, {"GH_TOKEN", "github"}, {"GITLAB_TOKEN", "gitlab"}, {"BITBUCKET_TOKEN", "bitbucket"}};
  for (const auto& [variable, platform] : envRows) {
    if (core::Getenv(variable).empty()) continue;
    // Only the host the variable serves, never every host of its platform.
    std::string host = nativeauth::TokenVariableHost(variable);
    addHost(host, platform);
    addUser(host, variable);
  }

  std::string host;
  // With exactly one host found, no host question is asked.
  if (hostTable.empty()) return core::NewError("no accounts found from kov storage, native CLIs, or environment");
  if (hostTable.size() == 1) {
    host = hostOrder.front();
  } else {
    auto chosen = AskForHostFromList(&hostTable);
    if (!chosen) return chosen.err();
    host = *chosen;
  }

  // Stored users come first, in the store's order, followed by users from the other sources not
  // already present. For example, stored ["a"] plus found ["a", "GH_TOKEN"] gives ["a",
  // "GH_TOKEN"], and the user is then asked to choose.
  std::vector<std::string> users = store ? store->ListUsersForHost(host) : std::vector<std::string>{};
  for (const auto& u : userTable[host]) {
    if (!u.empty() && std::find(users.begin(), users.end(), u) == users.end()) users.push_back(u);
  }
  // A host reached only through a tool that reported no user ends here with this error.
  if (users.empty()) return core::Errorf("no users for host %s", host);
  if (users.size() == 1) return GitAuthTarget{host, users.front()};
  auto user = AskForUserFromList(users);
  if (!user) return user.err();
  return GitAuthTarget{host, *user};
}

std::string getPlatformForTUIHost(const authstore::AuthConfig* store, const std::string& host) {
  if (store) {
    // A platform recorded in the store wins, but only when it is non-empty.
    if (auto p = store->GetPlatformForHost(host); p.found && !p.value.empty()) return p.value;
  }
  if (host == models::PublicGiteaHost) return "gitea";
  if (host == models::PublicGitHubHost) return "github";
  if (host == models::PublicGitLabHost) return "gitlab";
  if (host == models::PublicForgejoHost) return "forgejo";
  if (host == models::PublicBitbucketHost) return "bitbucket";
  // The substring checks run on the lowercased name in a fixed order. A host containing both
  // "gitlab" and "github" is therefore treated as GitLab.
  std::string lower = core::ToLower(host);
  if (core::Contains(lower, "gitlab")) return "gitlab";
  if (core::Contains(lower, "github")) return "github";
  if (core::Contains(lower, "gitea")) return "gitea";
  // A name containing the public Forgejo host's name counts as Forgejo even without the word
  // "forgejo".
  if (core::Contains(lower, "forgejo") || core::Contains(lower, std::string(models::PublicForgejoHost))) {
    return "forgejo";
  }
  if (core::Contains(lower, "bitbucket")) return "bitbucket";
  return "unknown";
}

namespace {

// One row of the listing. source tells tokenFor where to fetch the token, and authorized and
// authError are filled in only by the checking pass.
struct tuiAccountInfo {
  std::string user;
  bool active = false;
  std::string source;
  bool authorized = false;
  std::string authError;
};

using accountTable = std::map<std::string, std::vector<tuiAccountInfo>>;

// The first entry for a user on a host wins. Stored accounts, which are added first, therefore
// keep their active flag and source over a tool reporting the same user.
void addAccount(accountTable& t, const std::string& host, tuiAccountInfo info) {
  auto& list = t[host];
  for (const auto& a : list) {
    if (a.user == info.user) return;
  }
  list.push_back(std::move(info));
}

bool hostHasAccount(const accountTable& t, const std::string& host) {
  auto it = t.find(host);
  // A host key that exists but holds an empty list counts as having no account.
  return it != t.end() && !it->second.empty();
}

// git's answer for the host over https, within the time git's helper is
// given everywhere.
core::Result<gitcred::Credential> gitHelperCredential(const Deps& deps, const std::string& host,
                                                       const std::string& user) {
  // The credential fill gets a five-second deadline. The context is cancelled right after the call
  // returns, so nothing outlives the lookup.
  auto ctx = core::Context::Background().WithTimeout(core::Second * 5);
  auto cred = deps.gitCredentialFill(ctx, host, "https", user);
  ctx.Cancel();
  return cred;
}

// The token an account's check uses, by where the account was found.
struct probeInput {
  std::string token;
  std::string user;
  core::Error err;  // the lookup failed: unauthorized with this error
};

// Chooses the token for the account's check by its source. A failed lookup is carried in err, and
// the caller then marks the account unauthorized without probing.
probeInput tokenFor(const Deps& deps, const authstore::AuthConfig* store, const std::string& host, const tuiAccountInfo& a) {
  auto stored = [&]() -> std::string {
    if (!store) return "";
    auto t = store->GetTokenForUser(host, a.user);
    return t.found ? t.value : "";
  };
  // Stored accounts, with an empty source or "kov-file", use the store's token. With no store at
  // all, the check runs with an empty token and no error; a stored account whose token is missing
  // fails with "no stored token".
  if (a.source.empty() || a.source == "kov-file") {
    if (!store) return {"", a.user, {}};
    auto t = store->GetTokenForUser(host, a.user);
    if (!t.found) return {"", a.user, core::NewError("no stored token")};
    return {t.value, a.user, {}};
  }
  auto fromTool = [&](core::Result<std::string> r) -> probeInput {
    if (!r) return {"", a.user, r.err()};
    return {*r, a.user, {}};
  };
  // gh's placeholder user is nobody gh knows: the host's own token.
  if (a.source == "gh CLI") {
    // Any user other than the placeholder is asked for by name.
    return fromTool(nativeauth::GetGHAuthTokenForHost(host, a.user == kGHPlaceholderUser ? "" : a.user));
  }
  if (a.source == "glab CLI") return fromTool(nativeauth::GetGlabAuthToken(host));
  // tea is asked for the host's token without a login name, whatever the account's user.
  if (a.source == "tea CLI") return fromTool(nativeauth::GetTeaAuthTokenForLogin(host, ""));
  for (const char* v : {"GH_TOKEN", "GITHUB_TOKEN", "GITLAB_TOKEN", "BITBUCKET_TOKEN"}) {
    // Environment accounts are probed with an empty user and the variable's current value, read
    // again at check time.
    if (a.source == std::string("env:") + v) return {core::Getenv(v), "", {}};
  }
  if (a.source == "git credential") {
    // "token-user" is the name the listing gives when the helper returned no username. The helper
    // is therefore asked again without a user.
    auto cred = gitHelperCredential(deps, host, a.user == "token-user" ? "" : a.user);
    if (!cred) return {"", a.user, cred.err()};
    return {cred->Password, a.user, {}};
  }
  // Any other source falls back to the stored token for this user, and to an empty token when none
  // is stored.
  return {stored(), a.user, {}};
}

}  // namespace

core::Result<std::string> ExecuteAuthAccounts(const Deps& deps) {
  // The accounts of the storage in use, the system keychain included.
  auto loaded = authstore::LoadAuth();
  if (!loaded) return loaded.err();
  const authstore::AuthConfig* store = loaded->get();
  accountTable table;

  if (store) {
    for (const auto& [key, entry] : store->ListHosts()) {
      auto host = hostOfKey(key);
      auto user = userOfEntry(key, entry);
      auto activeAccount = store->GetActiveAccount(host);
      // When no active account is recorded for the host, the entry whose key user equals its own
      // User is active. A bare-host key always qualifies, since its user comes from the entry
      // itself.
      bool active = activeAccount.found ? activeAccount.value == user : user == entry.User;
      addAccount(table, host, {user, active, entry.Source, false, ""});
    }
  }
  for (const auto& host : tuiCandidateHostsForPlatform(store, "github")) {
    if (!nativeauth::GetGHAuthTokenForHost(host, "")) continue;
    auto users = detectGHUsersForHost(host);
    if (users.empty()) users.push_back(kGHPlaceholderUser);
    // An account is marked active only if its host had no account when it was added. Only the
    // first user on an otherwise empty host gets the star.
    for (const auto& u : users) addAccount(table, host, {u, !hostHasAccount(table, host), "gh CLI", false, ""});
  }
  for (const auto& host : tuiCandidateHostsForPlatform(store, "gitlab")) {
    if (!nativeauth::GetGlabAuthToken(host)) continue;
    auto u = nativeauth::GetGlabCurrentUser(host);
    // With no current user from glab, the host name itself is listed as the user.
    std::string user = u && !u->empty() ? *u : host;
    addAccount(table, host, {user, !hostHasAccount(table, host), "glab CLI", false, ""});
  }
  for (const char* kind : {"gitea", "forgejo"}) {
    for (const auto& host : tuiCandidateHostsForPlatform(store, kind)) {
      if (!nativeauth::GetTeaAuthTokenForLogin(host, "")) continue;
      auto names = nativeauth::GetTeaLoginNames(host);
      // An empty or failed tea login list lists the host name as its single user.
      std::vector<std::string> users = names && !names->empty() ? *names : std::vector<std::string>{host};
      for (const auto& u : users) addAccount(table, host, {u, !hostHasAccount(table, host), "tea CLI", false, ""});
    }
  }
  for (const auto& host : tuiCandidateHostsForPlatform(store, "bitbucket")) {
    auto token = nativeauth::GetBitbucketTokenForHost(host);
    if (!token || token->empty()) continue;
    addAccount(table, host, {"BITBUCKET_TOKEN", !hostHasAccount(table, host), "env:BITBUCKET_TOKEN", false, ""});
  }
  // A token variable only on the host it serves (GH_HOST, GITLAB_HOST or
  // the public host).
  for (const char* variable : {"GITHUB_TOKEN", "GH_TOKEN", "GITLAB_TOKEN", "BITBUCKET_TOKEN"}) {
    if (core::Getenv(variable).empty()) continue;
    std::string host = nativeauth::TokenVariableHost(variable);
    std::string source = std::string("env:") + variable;
    bool already = false;
    // The duplicate check is by source, not by user. The Bitbucket loop already added
    // "env:BITBUCKET_TOKEN", so this stops a second entry for that source on the same host.
    for (const auto& a : table[host]) already = already || a.source == source;
    if (!already) addAccount(table, host, {variable, !hostHasAccount(table, host), source, false, ""});
  }

  // What git's credential helper holds for the hosts of the remotes.
  if (auto remotes = deps.listRemotes()) {
    std::vector<std::string> seen;
    for (const auto& r : *remotes) {
      std::string host = hostname::NormalizeHost(r.Host);
      // Each host is queried only once, even when several remotes point at it.
      if (host.empty() || std::find(seen.begin(), seen.end(), host) != seen.end()) continue;
      seen.push_back(host);
      auto cred = gitHelperCredential(deps, host, "");
      if (!cred) continue;
      std::string user = cred->Username.empty() ? "token-user" : cred->Username;
      addAccount(table, host, {user, !hostHasAccount(table, host), "git credential", false, ""});
    }
  }

  // Every account is checked, one after the other.
  for (auto& [host, accounts] : table) {
    for (auto& a : accounts) {
      // The checks run one after another, so the listing waits for the sum of all probe times.
      auto in = tokenFor(deps, store, host, a);
      if (in.err) {
        a.authorized = false;
        a.authError = in.err.what();
        continue;
      }
      // The platform comes from the store, a public host or a word in the host name, and may be
      // "unknown".
      auto probe = deps.probeAccount(host, in.user, in.token, getPlatformForTUIHost(store, host));
      a.authorized = probe.authorized;
      a.authError = probe.err ? probe.err.what() : "";
    }
  }

  bool any = false;
  // This is only false when nothing was found at all, since every list in the table received at
  // least one account.
  for (const auto& [host, accounts] : table) any = any || !accounts.empty();
  if (!any) return std::string("No accounts configured.\n\nTo add an account, run: kov auth login");
  std::string out = "Configured Accounts:\n\n";
  for (const auto& [host, accounts] : table) {  // std::map: hosts in byte order
    if (accounts.empty()) continue;
    out += core::Sprintf("  %s\n", host);
    for (const auto& a : accounts) {
      // Accounts keep their insertion order within a host; only the hosts are sorted.
      out += core::Sprintf("    %s %s", a.active ? "★" : " ", a.user);
      if (a.active) out += " (active)";
      if (!a.source.empty()) out += core::Sprintf(" [%s]", a.source);
      if (!a.authorized) out += " [unauthorized]";
      out += "\n";
    }
    out += "\n";
  }
  out += "To switch accounts: kov auth switch --host <host> --account <user>\n";
  out += "To add an account: kov auth login";
  return out;
}

}  // namespace kov::tui
