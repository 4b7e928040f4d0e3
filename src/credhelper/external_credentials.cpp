/*
 * Finds tokens held outside the account store for a host, by platform. Each platform's Facts row
 * names how its tool hands out tokens, and platformToken switches on that: gh and glab take token
 * variables first, then the tool through the Lookups callbacks; tea and Bitbucket go through
 * lookups alone. The two public wrappers differ only in how far a token variable may reach.
 * resolveExternalTokenForHost adds users named like a token variable, and ExternalTokenSource
 * names a token's origin by comparing it with the environment.
 */
#include "credhelper/external_credentials.hpp"

#include <cstdlib>

#include "config/config.hpp"
#include "routing/routing.hpp"
#include "core/env.hpp"
#include "core/gofmt.hpp"
#include "nativeauth/nativeauth.hpp"
#include "platform/platform.hpp"

namespace kov::credhelper {

namespace {

// Which hosts a token variable may go to.
enum class variableReach {
  namedHosts,    // any host the caller found named for the platform
  itsOwnHost,    // only the one host it serves (nativeauth::TokenVariableServes)
};

// The first set token variable of the platform that may go to host.
std::string variableToken(const models::PlatformType& platform, const std::string& host, variableReach reach) {
  // Variables are tried in the order PlatformTokenVariables gives; an empty value counts as unset
  // and the next one is tried.
  for (const auto& name : nativeauth::PlatformTokenVariables(platform.str())) {
    // Under itsOwnHost a set variable that serves another host is skipped, not returned.
    if (reach == variableReach::itsOwnHost && !nativeauth::TokenVariableServes(name, host)) continue;
    if (std::string v = core::Getenv(name.c_str()); !v.empty()) return v;
  }
  return "";
}

// How the platform's own tool (or the environment) hands out tokens.
platform::TokenSource tokenSource(const models::PlatformType& platform) {
  // A platform with no Facts row has no token source, so every lookup for it ends in
  // noExternalToken.
  const platform::Facts* row = platform::Find(platform);
  return row ? row->tokens : platform::TokenSource::None;
}

core::Error noExternalToken(const std::string& user, const std::string& host) {
  return core::Errorf("no external token for %s on %s", user, host);
}

}  // namespace

models::PlatformType resolvePlatformForHost(const authstore::AuthConfig* store, const std::string& host) {
  // The config is loaded anew on every call; nothing is kept between calls.
  config::Config cfg = config::LoadSafe();
  return routing::ResolvePlatformForHost(store, &cfg, host);
}

models::PlatformType externalCredentialPlatform(const authstore::AuthConfig* store, const std::string& host,
                                                const nativeauth::Lookups& lookups) {
  config::Config cfg = config::LoadSafe();
  return routing::ExternalCredentialPlatform(
      {.auth = store,
       .cfg = &cfg,
       .knownHosts = [&lookups](platform::HostSource source) { return lookups.knownHosts(source); }},
      host);
}

std::string detectExternalUserForHost(const models::PlatformType& platform, const std::string& host,
                                      const nativeauth::Lookups& lookups) {
  const platform::Facts* row = platform::Find(platform);
  switch (row ? row->tokens : platform::TokenSource::None) {
    case platform::TokenSource::GHAuthToken: {
      auto u = lookups.ghCurrentUser(host);
      return u ? *u : "";
    }
    case platform::TokenSource::GlabAuthStatus: {
      auto u = lookups.glabCurrentUser(host);
      return u ? *u : "";
    }
    case platform::TokenSource::TeaLogins: {
      auto names = lookups.teaLoginNames(host);
      // With no login or several logins for the host, no user is guessed.
      return names && names->size() == 1 ? names->front() : "";
    }
    case platform::TokenSource::BitbucketVariables: {
      auto t = lookups.bitbucketTokenForHost(host);
      // The variable's name stands as the user, so resolveExternalTokenForHost can later match it
      // and take bitbucketTokenForHost when BITBUCKET_TOKEN is among the platform's variables.
      return t && !t->empty() ? "BITBUCKET_TOKEN" : "";
    }
    case platform::TokenSource::None:
      break;
  }
  return "";
}

core::Result<std::string> resolveExternalTokenForHost(const models::PlatformType& platform, const std::string& host,
                                                      const std::string& user, const nativeauth::Lookups& lookups) {
  // A token variable named as the user is taken only for its own platform:
  // GH_TOKEN never goes to a GitLab or Gitea host.
  for (const auto& name : nativeauth::PlatformTokenVariables(platform.str())) {
    // Example: github with user "GH_TOKEN" returns GH_TOKEN's value when set; unset, it falls
    // through to platformExternalToken, which may still take GITHUB_TOKEN or gh. A user
    // "GITLAB_TOKEN" on github matches no name and goes there directly.
    if (user != name) continue;
    // Bitbucket's variables of the host come before the general one.
    if (tokenSource(platform) == platform::TokenSource::BitbucketVariables) {
      // The lookup's result is returned even when it fails; the variable is not read directly for
      // Bitbucket.
      return lookups.bitbucketTokenForHost(host);
    }
    if (std::string v = core::Getenv(name.c_str()); !v.empty()) return v;
  }
  return platformExternalToken(platform, host, user, lookups);
}

namespace {

core::Result<std::string> platformToken(const models::PlatformType& platform, const std::string& host,
                                        const std::string& user, const nativeauth::Lookups& lookups,
                                        variableReach reach) {
  switch (tokenSource(platform)) {
    case platform::TokenSource::GHAuthToken:
      if (std::string v = variableToken(platform, host, reach); !v.empty()) return v;
      return lookups.ghAuthTokenForHost(host, user);
    case platform::TokenSource::GlabAuthStatus:
      if (std::string v = variableToken(platform, host, reach); !v.empty()) return v;
      // glab's token is handed out only when glab's current user for host is the user asked for; a
      // failed lookup or another user gives noExternalToken.
      if (auto u = lookups.glabCurrentUser(host); u && *u == user) return lookups.glabAuthToken(host);
      return noExternalToken(user, host);
    case platform::TokenSource::TeaLogins:
      // tea and Bitbucket never read token variables here, so reach makes no difference for them.
      return lookups.teaAuthTokenForLogin(host, user);
    case platform::TokenSource::BitbucketVariables:
      return lookups.bitbucketTokenForHost(host);
    case platform::TokenSource::None:
      break;
  }
  return noExternalToken(user, host);
}

}  // namespace

core::Result<std::string> platformExternalToken(const models::PlatformType& platform, const std::string& host,
                                                const std::string& user, const nativeauth::Lookups& lookups) {
  return platformToken(platform, host, user, lookups, variableReach::namedHosts);
}

core::Result<std::string> servedExternalToken(const models::PlatformType& platform, const std::string& host,
                                              const std::string& user, const nativeauth::Lookups& lookups) {
  return platformToken(platform, host, user, lookups, variableReach::itsOwnHost);
}

std::string ExternalTokenSource(const models::PlatformType& platform, const std::string& host,
                                const std::string& token) {
  std::vector<std::string> names = nativeauth::PlatformTokenVariables(platform.str());
  if (tokenSource(platform) == platform::TokenSource::BitbucketVariables) {
    // The host's Bitbucket variables are added so a token from bitbucketTokenForHost can be traced
    // to its variable.
    for (auto& name : nativeauth::BitbucketTokenVariables(host)) names.push_back(std::move(name));
  }
  // KOV_TOKEN is checked last, and the first variable holding the token wins.
  names.push_back("KOV_TOKEN");
  for (const auto& name : names) {
    // An empty token matches no variable and falls through to the tool's name.
    if (!token.empty() && core::Getenv(name.c_str()) == token) return name;
  }
  const platform::Facts* row = platform::Find(platform);
  // A tool named in the Facts row is reported; otherwise the generic words are returned.
  if (row && !row->tool.empty()) return std::string(row->tool);
  return "the environment";
}

}  // namespace kov::credhelper
