#include "credhelper/external_credentials.hpp"

#include <cstdlib>

#include "config/config.hpp"
#include "config/host.hpp"
#include "config/routing.hpp"
#include "config/validate.hpp"
#include "core/env.hpp"
#include "core/gofmt.hpp"
#include "nativeauth/nativeauth.hpp"

namespace kov::credhelper {

namespace {

// The first set token variable of the platform.
std::string variableToken(const models::PlatformType& platform) {
  for (const auto& name : nativeauth::PlatformTokenVariables(platform.str())) {
    if (std::string v = core::Getenv(name.c_str()); !v.empty()) return v;
  }
  return "";
}

core::Error noExternalToken(const std::string& user, const std::string& host) {
  return core::Errorf("no external token for %s on %s", user, host);
}

// A recorded platform that is one of the five.
std::optional<models::PlatformType> knownPlatform(std::string_view p) {
  if (!config::IsValidPlatformType(p)) return std::nullopt;
  return models::PlatformType(std::string(p));
}

}  // namespace

models::PlatformType resolvePlatformForHost(const authstore::AuthConfig* store, const std::string& host) {
  config::Config cfg = config::LoadSafe();
  auto p = config::ResolvePlatformForHost(store, &cfg, host);
  if (p != models::PlatformUnknown) return p;
  return config::ResolveHeuristicPlatformForHost(config::NormalizeHost(host));
}

models::PlatformType externalCredentialPlatform(const authstore::AuthConfig* store, const std::string& rawHost) {
  std::string host = config::NormalizeHost(rawHost);
  if (host.empty()) return models::PlatformUnknown;
  // A host of the account store: its recorded platform, else what its name
  // says (the user named the host by storing it).
  bool stored = false;
  if (store) {
    if (auto p = store->GetPlatformForHost(host); p.found) {
      if (auto k = knownPlatform(p.value)) return *k;
    }
    stored = store->GetToken(host).found || !store->ListUsersForHost(host).empty();
  }
  config::Config cfg = config::LoadSafe();
  if (auto [p, found] = cfg.FindPlatformByHost(host); found) {
    if (auto k = knownPlatform(p.Type)) return *k;
  }
  if (config::HostListed(nativeauth::GetGHHosts(), host)) return models::PlatformGitHub;
  if (config::HostListed(nativeauth::GetGlabHosts(), host)) return models::PlatformGitLab;
  for (const auto& h : nativeauth::GetBitbucketHostsFromEnv()) {
    if (h == host) return models::PlatformBitbucket;
  }
  if (nativeauth::HasBitbucketVariableForHost(host)) return models::PlatformBitbucket;
  // The public services by their exact names.
  if (auto p = config::PlatformOfPublicHost(host); p != models::PlatformUnknown) return p;
  if (config::HostListed(nativeauth::GetTeaHosts(), host)) return config::InferTeaPlatform(host);
  if (stored) return config::ResolveHeuristicPlatformForHost(host);
  return models::PlatformUnknown;
}

std::string detectExternalUserForHost(const models::PlatformType& platform, const std::string& host) {
  if (platform == models::PlatformGitHub) {
    auto u = nativeauth::GetGHCurrentUser(host);
    return u ? *u : "";
  }
  if (platform == models::PlatformGitLab) {
    auto u = nativeauth::GetGlabCurrentUser(host);
    return u ? *u : "";
  }
  if (platform == models::PlatformGitea || platform == models::PlatformForgejo) {
    auto names = nativeauth::GetTeaLoginNames(host);
    return names && names->size() == 1 ? names->front() : "";
  }
  if (platform == models::PlatformBitbucket) {
    auto t = nativeauth::GetBitbucketTokenForHost(host);
    return t && !t->empty() ? "BITBUCKET_TOKEN" : "";
  }
  return "";
}

core::Result<std::string> resolveExternalTokenForHost(const models::PlatformType& platform, const std::string& host,
                                                      const std::string& user) {
  // A token variable named as the user is taken only for its own platform:
  // GH_TOKEN never goes to a GitLab or Gitea host.
  for (const auto& name : nativeauth::PlatformTokenVariables(platform.str())) {
    if (user != name) continue;
    // Bitbucket's variables of the host come before the general one.
    if (platform == models::PlatformBitbucket) return nativeauth::GetBitbucketTokenForHost(host);
    if (std::string v = core::Getenv(name.c_str()); !v.empty()) return v;
  }
  return platformExternalToken(platform, host, user);
}

core::Result<std::string> platformExternalToken(const models::PlatformType& platform, const std::string& host,
                                                const std::string& user) {
  if (platform == models::PlatformGitHub) {
    if (std::string v = variableToken(platform); !v.empty()) return v;
    return nativeauth::GetGHAuthTokenForHost(host, user);
  }
  if (platform == models::PlatformGitLab) {
    if (std::string v = variableToken(platform); !v.empty()) return v;
    if (auto u = nativeauth::GetGlabCurrentUser(host); u && *u == user) return nativeauth::GetGlabAuthToken(host);
    return noExternalToken(user, host);
  }
  if (platform == models::PlatformGitea || platform == models::PlatformForgejo) {
    return nativeauth::GetTeaAuthTokenForLogin(host, user);
  }
  if (platform == models::PlatformBitbucket) return nativeauth::GetBitbucketTokenForHost(host);
  return noExternalToken(user, host);
}

}  // namespace kov::credhelper
