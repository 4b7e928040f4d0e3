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
#include "tools/tools.hpp"
#include "tui/inputs.hpp"

namespace kov::tui {

namespace {

// The host of a store key: "host" or "user@host".
std::string hostOfKey(const std::string& key) {
  auto at = key.find('@');
  return at == std::string::npos ? key : key.substr(at + 1);
}

std::string userOfEntry(const std::string& key, const authstore::HostAuth& entry) {
  auto at = key.find('@');
  return at == std::string::npos ? entry.User : key.substr(0, at);
}

// An ordered list without repeats or empty names.
struct orderedHosts {
  std::vector<std::string> list;
  void add(const std::string& h) {
    if (!h.empty() && std::find(list.begin(), list.end(), h) == list.end()) list.push_back(h);
  }
  void addAll(const core::Result<std::vector<std::string>>& hs) {
    if (hs) {
      for (const auto& h : *hs) add(h);
    }
  }
};

}  // namespace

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
    return {};
  }
  if (store) {
    for (const auto& [key, entry] : store->ListHosts()) {
      if (entry.Platform == kind) out.add(hostOfKey(key));
    }
  }
  auto cfg = config::LoadSafe();
  for (const auto& p : cfg.Platforms) {
    if (p.Type == kind) out.add(p.Host);
  }
  if (kind == "gitlab") out.addAll(nativeauth::GetGlabHosts());
  return out.list;
}

std::vector<std::string> detectGHUsersForHost(const std::string& host) {
  std::vector<std::string> args = {"auth", "status"};
  if (!host.empty() && host != models::PublicGitHubHost) {
    args.push_back("--hostname");
    args.push_back(host);
  }
  // The tool runner adds its default deadline: a hung gh never holds the
  // screen for good.
  auto out = tools::RunTool(core::Context::Background(), "gh", args);
  if (!out.ok()) return {};
  std::vector<std::string> users;
  for (const auto& raw : core::Split(out.Stdout + "\n" + out.Stderr, "\n")) {
    std::string line(core::TrimSpace(raw));
    if (!core::Contains(line, "Logged in to") || !core::Contains(line, "account")) continue;
    std::string rest(core::TrimSpace(line.substr(line.find("account") + 7)));
    rest = std::string(core::TrimSpace(rest.substr(0, rest.find('('))));
    if (!rest.empty()) users.push_back(rest);
  }
  return users;
}

core::Result<GitAuthTarget> selectGitAuthTarget() {
  auto loaded = authstore::LoadAuthWithoutKeyring();
  if (!loaded) return loaded.err();
  const authstore::AuthConfig* store = loaded->get();

  authstore::HostAuthMap hostTable;  // host -> an entry recording the platform it was found for
  std::vector<std::string> hostOrder;
  std::map<std::string, std::vector<std::string>> userTable;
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
    if (!nativeauth::GetGHAuthTokenForHost(host, "")) continue;
    addHost(host, "github");
    for (const auto& u : detectGHUsersForHost(host)) addUser(host, u);
  }
  for (const auto& host : tuiCandidateHostsForPlatform(store, "gitlab")) {
    if (!nativeauth::GetGlabAuthToken(host)) continue;
    addHost(host, "gitlab");
    if (auto u = nativeauth::GetGlabCurrentUser(host)) addUser(host, *u);
  }
  for (const char* kind : {"gitea", "forgejo"}) {
    for (const auto& host : tuiCandidateHostsForPlatform(store, kind)) {
      if (!nativeauth::GetTeaAuthTokenForLogin(host, "")) continue;
      addHost(host, kind);
      if (auto names = nativeauth::GetTeaLoginNames(host)) {
        for (const auto& n : *names) addUser(host, n);
      }
    }
  }
  for (const auto& host : tuiCandidateHostsForPlatform(store, "bitbucket")) {
    auto token = nativeauth::GetBitbucketTokenForHost(host);
    if (!token || token->empty()) continue;
    addHost(host, "bitbucket");
    addUser(host, "BITBUCKET_TOKEN");
  }
  static const std::pair<const char*, const char*> envRows[] = {
      {"GITHUB_TOKEN", "github"}, {"GH_TOKEN", "github"}, {"GITLAB_TOKEN", "gitlab"}, {"BITBUCKET_TOKEN", "bitbucket"}};
  for (const auto& [variable, platform] : envRows) {
    if (core::Getenv(variable).empty()) continue;
    for (const auto& host : tuiCandidateHostsForPlatform(store, platform)) {
      addHost(host, platform);
      addUser(host, variable);
    }
  }

  std::string host;
  if (hostTable.empty()) return core::NewError("no accounts found from kov storage, native CLIs, or environment");
  if (hostTable.size() == 1) {
    host = hostOrder.front();
  } else {
    auto chosen = AskForHostFromList(&hostTable);
    if (!chosen) return chosen.err();
    host = *chosen;
  }

  std::vector<std::string> users = store ? store->ListUsersForHost(host) : std::vector<std::string>{};
  for (const auto& u : userTable[host]) {
    if (!u.empty() && std::find(users.begin(), users.end(), u) == users.end()) users.push_back(u);
  }
  if (users.empty()) return core::Errorf("no users for host %s", host);
  if (users.size() == 1) return GitAuthTarget{host, users.front()};
  auto user = AskForUserFromList(users);
  if (!user) return user.err();
  return GitAuthTarget{host, *user};
}

}  // namespace kov::tui
