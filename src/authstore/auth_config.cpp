/*
 * Implements the account store's in-memory operations: lookups by host and user, writes that
 * choose the key an account lives under, removals, and each host's active account. Every public
 * method takes mu_, shared for reads and exclusive for writes. The private helpers usersOf,
 * usedAccountOf and recordUsedAccount expect the caller to hold it already. Several writes call
 * recordUsedAccount, so a host with two or more named accounts and no recorded choice gets its
 * current first account written down as active.
 */
#include "authstore/auth_config.hpp"

#include <algorithm>
#include <mutex>

#include "core/gofmt.hpp"
#include "hostname/hostname.hpp"

namespace kov::authstore {

bool isUserKeyOf(const std::string& key, const std::string& host) {
  return key.size() > host.size() && key.ends_with(host) && key[key.size() - host.size() - 1] == '@';
}

AuthConfig::AuthConfig() : storageType_(StorageTypePlaintext) {}

std::shared_ptr<AuthConfig> NewAuthConfig() { return std::make_shared<AuthConfig>(); }

AuthConfig::Lookup AuthConfig::GetToken(const std::string& host) const {
  std::shared_lock lk(mu_);
  // Only the bare entry is consulted; accounts under "user@host" are never returned here.
  if (auto it = hosts_.find(host); it != hosts_.end()) return {it->second.Token, true};
  return {};
}

AuthConfig::Lookup AuthConfig::GetTokenForUser(const std::string& host, const std::string& user) const {
  if (auto a = GetAuthForUser(host, user)) return {a->Token, true};
  return {};
}

std::optional<HostAuth> AuthConfig::GetAuthForUser(const std::string& host, const std::string& user) const {
  std::shared_lock lk(mu_);
  // Lookup order: the user's own key, then the bare entry, then any further account of the host
  // whose stored user is exactly user.
  if (!user.empty()) {
    if (auto it = hosts_.find(user + "@" + host); it != hosts_.end()) return it->second;
  }
  if (auto it = hosts_.find(host); it != hosts_.end()) {
    const HostAuth& a = it->second;
    // An empty user accepts the bare entry whatever its user, and a bare entry without a user
    // serves any requested user.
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
  return usersOf(host);
}

std::vector<std::string> AuthConfig::usersOf(const std::string& host) const {
  std::vector<std::string> users;
  auto add = [&](const std::string& u) {
    // Unnamed accounts are skipped, and each name appears once.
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
    // An account kept under its own key stays there, also once the host's
    // bare entry is gone: a second entry of the same user would never be
    // read (lookups take "user@host" first).
    if (hosts_.contains(user + "@" + host)) {
      key = user + "@" + host;
    } else if (auto it = hosts_.find(host); it != hosts_.end() && !it->second.User.empty() && it->second.User != user) {
      key = user + "@" + host;
    }
  }
  // The whole entry is replaced, so Source is cleared and any earlier platform or protocol is
  // lost.
  hosts_[key] = HostAuth{.Token = token, .User = user, .Protocol = protocol, .Source = "", .Platform = platform};
  if (user.empty()) {
    // A named user becomes active directly. An unnamed write can only record the current first
    // account.
    recordUsedAccount(host);
  } else {
    activeAccounts_[host] = user;
  }
}

bool AuthConfig::RefreshToken(const std::string& host, const std::string& user, const std::string& token) {
  if (user.empty()) return false;
  std::unique_lock lk(mu_);
  auto it = hosts_.find(user + "@" + host);
  // The own key counts only if its entry names user. Otherwise the bare entry is used when it
  // names user, and failing that any further account naming user.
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
  // A refresh can also record the active account of a multi-account host that had none.
  recordUsedAccount(host);
  return true;
}

void AuthConfig::RemoveHost(const std::string& host) {
  std::unique_lock lk(mu_);
  hosts_.erase(host);
  activeAccounts_.erase(host);
  // The host's user keys and pins go too; keys of other hosts, such as subdomains, stay.
  std::erase_if(hosts_, [&](const auto& kv) { return isUserKeyOf(kv.first, host); });
  std::erase_if(repoToAuth_, [&](const auto& kv) { return kv.second.Host == host; });
}

bool AuthConfig::RemoveAccount(const std::string& host, const std::string& user) {
  if (user.empty()) return false;
  std::unique_lock lk(mu_);
  const std::string ownKey = user + "@" + host;
  auto isUsers = [&](const std::string& key, const HostAuth& a) {
    if (key == host) return a.User == user;
    return key == ownKey || (isUserKeyOf(key, host) && a.User == user);
  };
  if (!std::any_of(hosts_.begin(), hosts_.end(), [&](const auto& kv) { return isUsers(kv.first, kv.second); })) {
    return false;
  }
  // Recorded before the erase: if user was the implicit active account, the check below sees it
  // and hands the role to the first account left.
  recordUsedAccount(host);
  std::erase_if(hosts_, [&](const auto& kv) { return isUsers(kv.first, kv.second); });
  std::erase_if(repoToAuth_, [&](const auto& kv) { return kv.second.Host == host && kv.second.User == user; });
  if (auto it = activeAccounts_.find(host); it != activeAccounts_.end() && it->second == user) {
    activeAccounts_.erase(it);
    // Example: a under the bare key and b under "b@h", with a active. Removing a makes b active.
    if (auto left = usersOf(host); !left.empty()) activeAccounts_[host] = left.front();
  }
  return true;
}

std::string AuthConfig::StoredHostFor(const std::string& host) const {
  std::shared_lock lk(mu_);
  auto hostOf = [](const std::string& key) {
    auto at = key.rfind('@');
    return at == std::string::npos ? key : key.substr(at + 1);
  };
  for (const auto& [key, a] : hosts_) {
    if (hostOf(key) == host) return host;
  }
  for (const auto& [key, a] : hosts_) {
    // Without an exact spelling, the first key in map order that names the same server decides.
    if (hostname::SameHost(hostOf(key), host)) return hostOf(key);
  }
  return host;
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
  // A pin can record the active account of a host with several accounts and none recorded.
  recordUsedAccount(auth.Host);
}

RepoAuthMap AuthConfig::ListRepoToAuth() const {
  std::shared_lock lk(mu_);
  return repoToAuth_;
}

AuthConfig::Lookup AuthConfig::GetActiveAccount(const std::string& host) const {
  std::shared_lock lk(mu_);
  if (auto it = activeAccounts_.find(host); it != activeAccounts_.end() && !it->second.empty()) {
    return {it->second, true};
  }
  if (auto used = usedAccountOf(host); !used.empty()) return {used, true};
  return {};
}

std::string AuthConfig::usedAccountOf(const std::string& host) const {
  // The bare entry decides even when it names no user, and then no active account is reported.
  if (auto it = hosts_.find(host); it != hosts_.end()) return it->second.User;
  auto users = usersOf(host);
  return users.empty() ? std::string() : users.front();
}

void AuthConfig::recordUsedAccount(const std::string& host) {
  // A recorded choice is never overwritten here, and a host with fewer than two named users gets
  // no record.
  if (auto it = activeAccounts_.find(host); it != activeAccounts_.end() && !it->second.empty()) return;
  if (usersOf(host).size() < 2) return;
  if (auto used = usedAccountOf(host); !used.empty()) activeAccounts_[host] = used;
}

core::Error AuthConfig::SetActiveAccount(const std::string& host, const std::string& user) {
  if (user.empty()) return core::NewError("user is required");
  std::unique_lock lk(mu_);
  // Only the user's own key or a bare entry naming user qualifies.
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
