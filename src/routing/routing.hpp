#pragma once
// Which platform kind serves a host (routing) and where its REST API lives.
// Routing answers from local knowledge in a fixed order: the stored
// accounts, the configured platforms, the hosts known to gh and glab and to
// the Bitbucket token variables, then words in the host name. Only
// ResolvePlatformForHost asks a server (to tell Gitea from Forgejo for a
// host known to tea). Every host is normalised first.
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "core/duration.hpp"
#include "models/types.hpp"

namespace kov::authstore {
class AuthConfig;
}  // namespace kov::authstore

namespace kov::routing {

// The public API hosts.
inline constexpr std::string_view PublicGitHubAPIHost = "api.github.com";
inline constexpr std::string_view PublicBitbucketAPIHost = "api.bitbucket.org";

// The time limit of the Gitea/Forgejo version request.
inline constexpr core::Duration TeaProbeTimeout = core::Second * 2;

// No network. auth and cfg may be null.
models::PlatformType ResolvePlatformForHostDeterministic(const authstore::AuthConfig* auth, const config::Config* cfg,
                                                         std::string_view host);
// The deterministic routing, then for a host known to tea the version probe.
models::PlatformType ResolvePlatformForHost(const authstore::AuthConfig* auth, const config::Config* cfg, std::string_view host);
// "forgejo" or "gitea" for a host known to serve the Gitea API ("unknown"
// for an empty host): the host name, else one GET of /api/v1/version.
models::PlatformType InferTeaPlatform(std::string_view host);
// The words of a host name (public hosts exactly, then "gitlab", "github",
// "gitea", "forgejo"/"codeberg", "bitbucket" in lower case); "unknown".
models::PlatformType ResolveHeuristicPlatformForHost(std::string_view host);

// The configured api_url of the host (trailing "/" removed), else the
// platform's usual base for the host; empty for a kind outside the five.
std::string ResolveAPIBaseURL(const config::Config* cfg, std::string_view platform, std::string_view host);
// The configured api_url of the host alone (trailing "/" removed); empty
// when the host has none.
std::string ConfiguredAPIBaseURL(const config::Config* cfg, std::string_view host);

}  // namespace kov::routing
