#include "authstore/auth_config.hpp"

#include <algorithm>
#include <mutex>

#include "core/gofmt.hpp"

namespace kov::authstore {

bool isUserKeyOf(const std::string& key, const std::string& host) {
  return key.size() > host.size() && key.ends_with(host) && key[key.size() - host.size() - 1] == '@';
}

AuthConfig::AuthConfig() : storageType_(StorageTypePlaintext) {}

std::shared_ptr<AuthConfig> NewAuthConfig() { return std::make_shared<AuthConfig>(); }

AuthConfig::Lookup AuthConfig::GetToken(const std::string& host) const {
  std::shared_lock lk(mu_);
  if (auto it = hosts_.find(host); it != hosts_.end()) return {it->second.Token, true};
  return {};
}

AuthConfig::Lookup AuthConfig::GetTokenForUser(const std::string& host, const std::string& user) const {
  if (auto a = GetAuthForUser(host, user)) return {a->Token, true};
  return {};
}

std::optional<HostAuth> AuthConfig::GetAuthForUser(const std::string& host, const std::string& user) const {
  std::shared_lock lk(mu_);
  if (!user.empty()) {
    if (auto it = hosts_.find(user + "@" + host); it != hosts_.end()) return it->second;
  }
  if (auto it = hosts_.find(host); it != hosts_.end()) {
    const HostAuth& a = it->second;
    if (user.empty() || a.User.empty() || a.User == user) return a;
  }
  for (const auto& [key, a] : hosts_) {
    if (isUserKeyOf(key, host) && a.User == user) return a;
  }
  return std::nullopt;
}

AuthConfig::Lookup AuthConfig::GetPlatformForHost(const std::string& host) const {
  std::shared_lock lk(mu_);
  if (auto it = hosts_.find(host); it != hosts_.end() && !it->second.Platform.empty()) {
    return {it->second.Platform, true};
  }
  for (const auto& [key, a] : hosts_) {
    if (isUserKeyOf(key, host) && !a.Platform.empty()) return {a.Platform, true};
  }
  return {};
}

std::vector<std::string> AuthConfig::ListUsersForHost(const std::string& host) const {
  std::shared_lock lk(mu_);
  std::vector<std::string> users;
  auto add = [&](const std::string& u) {
    if (!u.empty() && std::find(users.begin(), users.end(), u) == users.end()) users.push_back(u);
  };
  if (auto it = hosts_.find(host); it != hosts_.end()) add(it->second.User);
  for (const auto& [key, a] : hosts_) {
    if (isUserKeyOf(key, host)) add(a.User);
  }
  return users;
}

void AuthConfig::SetToken(const std::string& host, const std::string& token, const std::string& user,
                          const std::string& platform, const std::string& protocol) {
  std::unique_lock lk(mu_);
  std::string key = host;
  if (!user.empty()) {
    if (auto it = hosts_.find(host); it != hosts_.end() && !it->second.User.empty() && it->second.User != user) {
      key = user + "@" + host;
    }
  }
  hosts_[key] = HostAuth{.Token = token, .User = user, .Protocol = protocol, .Source = "", .Platform = platform};
  if (!user.empty()) activeAccounts_[host] = user;
}

bool AuthConfig::RefreshToken(const std::string& host, const std::string& user, const std::string& token) {
  if (user.empty()) return false;
  std::unique_lock lk(mu_);
  auto it = hosts_.find(user + "@" + host);
  if (it == hosts_.end() || it->second.User != user) {
    it = hosts_.find(host);
    if (it != hosts_.end() && it->second.User != user) it = hosts_.end();
  }
  if (it == hosts_.end()) {
    it = std::find_if(hosts_.begin(), hosts_.end(),
                      [&](const auto& kv) { return isUserKeyOf(kv.first, host) && kv.second.User == user; });
  }
  if (it == hosts_.end()) return false;
  it->second.Token = token;
  return true;
}

void AuthConfig::RemoveHost(const std::string& host) {
  std::unique_lock lk(mu_);
  hosts_.erase(host);
  activeAccounts_.erase(host);
  std::erase_if(hosts_, [&](const auto& kv) { return isUserKeyOf(kv.first, host); });
  std::erase_if(repoToAuth_, [&](const auto& kv) { return kv.second.Host == host; });
}

HostAuthMap AuthConfig::ListHosts() const {
  std::shared_lock lk(mu_);
  return hosts_;
}

std::optional<RepoAuth> AuthConfig::GetRepoAuth(const std::string& repoKey) const {
  std::shared_lock lk(mu_);
  if (auto it = repoToAuth_.find(repoKey); it != repoToAuth_.end()) return it->second;
  return std::nullopt;
}

void AuthConfig::SetRepoAuth(const std::string& repoKey, const RepoAuth& auth) {
  std::unique_lock lk(mu_);
  repoToAuth_[repoKey] = auth;
}

RepoAuthMap AuthConfig::ListRepoToAuth() const {
  std::shared_lock lk(mu_);
  return repoToAuth_;
}

AuthConfig::Lookup AuthConfig::GetActiveAccount(const std::string& host) const {
  std::shared_lock lk(mu_);
  if (auto it = activeAccounts_.find(host); it != activeAccounts_.end()) return {it->second, true};
  return {};
}

core::Error AuthConfig::SetActiveAccount(const std::string& host, const std::string& user) {
  if (user.empty()) return core::NewError("user is required");
  std::unique_lock lk(mu_);
  if (hosts_.contains(user + "@" + host)) {
    activeAccounts_[host] = user;
    return {};
  }
  if (auto it = hosts_.find(host); it != hosts_.end() && it->second.User == user) {
    activeAccounts_[host] = user;
    return {};
  }
  return core::Errorf("account %q is not configured for %s", user, host);
}

StorageType AuthConfig::GetStorageType() const {
  std::shared_lock lk(mu_);
  return storageType_;
}

authFileData AuthConfig::data() const {
  std::shared_lock lk(mu_);
  return authFileData{hosts_, repoToAuth_, activeAccounts_};
}

}  // namespace kov::authstore
