#pragma once
// The pieces of a connection that work without an App: the candidates of a
// credential, the environment's tokens, git's credential, the check of a
// token with the platform and the host and platform given by flags alone
// (App::Connect puts them together; see app.hpp).
#include <string>
#include <utility>

#include "config/host.hpp"
#include "core/context.hpp"
#include "core/result.hpp"
#include "models/types.hpp"

namespace kov::app {

struct appDeps;

// One candidate credential of a connection.
struct authCandidate {
  std::string secret;
  std::string account;  // whom it belongs to; empty when unknown
  std::string source;   // "config", "native-selected", ... (see connect.cpp)
  bool strict = false;  // the validated login must be the selected account
  // Compared on every platform, Gitea and Forgejo included: a credential of
  // unknown owner offered while --account names the account.
  bool loginMustMatch = false;
};

// The environment token of a platform: GITHUB_TOKEN, GH_TOKEN (github),
// GITLAB_TOKEN (gitlab), BITBUCKET_TOKEN (bitbucket) when platformVariables
// is set, then KOV_TOKEN; the first non-empty one.
std::string resolveEnvironmentToken(const models::PlatformType& platform, bool platformVariables);

// Whether the error says that several stored accounts compete.
bool isConfigAmbiguityError(const core::Error& err);

// git credential fill for the host over https, then http, within 5 s
// together. The secret of Gitea and Forgejo is "user:password" when git
// gives a user name.
std::pair<std::string, std::string> resolveGitCredentialCandidate(const core::Context& ctx,
                                                                  const models::PlatformType& platform,
                                                                  const std::string& host,
                                                                  const std::string& account,
                                                                  const appDeps* deps = nullptr);

// Checks a token with the platform's current-user call (5 s) and returns
// the login.
core::Result<std::string> defaultValidatePlatformCredential(const core::Context& ctx,
                                                            const models::PlatformType& platform,
                                                            const std::string& host, const std::string& apiBaseURL,
                                                            const std::string& token);

// The host of the public service of a platform kind; empty for others.
using config::PublicHostOf;

// Host and platform from flags alone: a given pair stays; a host alone is
// routed without account store or configuration; a platform alone gets its
// public host.
struct ExplicitPlatform {
  std::string host;
  models::PlatformType platform;
};
core::Result<ExplicitPlatform> resolveExplicitPlatform(const std::string& host, const models::PlatformType& platform);

}  // namespace kov::app
