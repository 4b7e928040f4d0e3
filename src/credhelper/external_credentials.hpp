#pragma once
// Credentials held outside the account store: the platforms' own tools (gh,
// glab, tea) and the token variables of the environment. The git credential
// helper, the git sync and the account switch fall back on them.
//
// Such a credential goes only to a host of its own platform that the user
// named somewhere: a public host of the platform, a host of config.yaml or
// of the account store (by its recorded platform, else its name), or a host
// the platform's tool (or a Bitbucket variable of the host) knows. A host
// whose name merely contains "github" gets nothing from GITHUB_TOKEN.
#include <string>

#include "authstore/auth_config.hpp"
#include "core/result.hpp"
#include "models/types.hpp"
#include "nativeauth/nativeauth.hpp"

namespace kov::credhelper {

// The platform of a host (routing::ResolvePlatformForHost with config.yaml
// read): the stored accounts, config.yaml, the tools' hosts (and a version
// probe for a host known to tea), then the words in the host name. store may
// be null.
models::PlatformType resolvePlatformForHost(const authstore::AuthConfig* store, const std::string& host);

// The platform whose outside credentials may go to host, or "unknown" when
// the user named host for no platform (the words in its name do not count):
// routing::ExternalCredentialPlatform with config.yaml read and the hosts
// the tools know asked through lookups. Only a host known to tea alone costs
// a request (to tell Gitea from Forgejo).
models::PlatformType externalCredentialPlatform(const authstore::AuthConfig* store, const std::string& host,
                                                const nativeauth::Lookups& lookups = {});

// The user the platform's own tool reports for host; empty on any failure.
//   github: gh's current user; gitlab: glab's; gitea, forgejo: the tea login
//   name when exactly one login matches host; bitbucket: "BITBUCKET_TOKEN"
//   when a Bitbucket token variable covers host.
std::string detectExternalUserForHost(const models::PlatformType& platform, const std::string& host,
                                      const nativeauth::Lookups& lookups = {});

// The token held outside the store for user on host. A user named like a
// token variable ("GH_TOKEN", "GITHUB_TOKEN", "GITLAB_TOKEN",
// "BITBUCKET_TOKEN") takes that variable, but only on the variable's own
// platform; then platformExternalToken. Nothing found: "no external token
// for %s on %s" (user, host).
core::Result<std::string> resolveExternalTokenForHost(const models::PlatformType& platform, const std::string& host,
                                                      const std::string& user, const nativeauth::Lookups& lookups = {});

// The token of the platform itself, whatever the user is called:
//   github: GITHUB_TOKEN, GH_TOKEN, else `gh auth token` for host and user;
//   gitlab: GITLAB_TOKEN, else glab's token when glab's user for host is user;
//   gitea, forgejo: the token of tea's login named user (any login of host
//   when user is empty);
//   bitbucket: the Bitbucket token variables of host.
core::Result<std::string> platformExternalToken(const models::PlatformType& platform, const std::string& host,
                                                const std::string& user, const nativeauth::Lookups& lookups = {});

// platformExternalToken as git's credential helper hands a token out: a
// token variable (GITHUB_TOKEN, GH_TOKEN, GITLAB_TOKEN) only on the one host
// it serves, the same rule as `auth accounts` (nativeauth::TokenVariableServes:
// GITLAB_TOKEN with GITLAB_HOST naming another server never goes to
// gitlab.com); the platform's tool and the Bitbucket variables as there.
core::Result<std::string> servedExternalToken(const models::PlatformType& platform, const std::string& host,
                                              const std::string& user, const nativeauth::Lookups& lookups = {});

// Where a token held outside the store came from, in words for messages:
// the variable of the environment that holds it (the platform's token
// variables, the Bitbucket variables of host, KOV_TOKEN), else the
// platform's own tool ("gh", "glab", "tea"). The token is only compared,
// never shown.
std::string ExternalTokenSource(const models::PlatformType& platform, const std::string& host,
                                const std::string& token);

}  // namespace kov::credhelper
