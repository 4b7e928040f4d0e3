#pragma once
// Which platform kind serves a host (routing) and where its REST API lives.
// This is the one place that answers "which platform is this host"; every
// caller asks one of the questions below, which differ on purpose:
//
//   ResolvePlatformForHostDeterministic  the platform to talk to, from local
//       knowledge only: the stored accounts, the configured platforms, the
//       hosts known to gh and glab and to the Bitbucket token variables, then
//       words in the host name.
//   ResolvePlatformForHost  the same, then for a host known to tea one
//       version request (only the server tells Gitea from Forgejo).
//   ResolvePlatformForHostOrAsk  the deterministic answer, else the caller's
//       question to the user.
//   ExternalCredentialPlatform  the platform whose credentials held outside
//       the account store (the tools', the token variables) may go to a host:
//       only a host the user named for it; words in a name are no naming.
//   HostNamedForPlatform  whether the user named a host for one given
//       platform anywhere (any source that names it for that platform).
//
// Every host is normalised first.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "core/duration.hpp"
#include "core/result.hpp"
#include "models/types.hpp"
#include "platform/platform.hpp"

namespace kov::authstore {
class AuthConfig;
}  // namespace kov::authstore

namespace kov::routing {

// The public API hosts.
inline constexpr std::string_view PublicGitHubAPIHost = "api.github.com";
inline constexpr std::string_view PublicBitbucketAPIHost = "api.bitbucket.org";

// The time limit of the Gitea/Forgejo version request.
inline constexpr core::Duration TeaProbeTimeout = core::Second * 2;

// What routing reads besides the host. Any member may be left empty.
struct Sources {
  const authstore::AuthConfig* auth = nullptr;
  const config::Config* cfg = nullptr;
  // The hosts of one of the platform table's host sources;
  // nativeauth::KnownHosts when empty.
  std::function<core::Result<std::vector<std::string>>(platform::HostSource)> knownHosts;
};

// No network. auth and cfg may be null.
models::PlatformType ResolvePlatformForHostDeterministic(const authstore::AuthConfig* auth, const config::Config* cfg,
                                                         std::string_view host);
// The deterministic routing, then for a host known to tea the version probe.
models::PlatformType ResolvePlatformForHost(const authstore::AuthConfig* auth, const config::Config* cfg, std::string_view host);
// The deterministic routing; when it knows no platform, ask's answer (its
// error as it stands).
core::Result<models::PlatformType> ResolvePlatformForHostOrAsk(
    const authstore::AuthConfig* auth, const config::Config* cfg, std::string_view host,
    const std::function<core::Result<models::PlatformType>()>& ask);
// "forgejo" or "gitea" for a host known to serve the Gitea API ("unknown"
// for an empty host): the host name, else one GET of /api/v1/version.
models::PlatformType InferTeaPlatform(std::string_view host);
// The words of a host name (public hosts exactly, then "gitlab", "github",
// "gitea", "forgejo"/"codeberg", "bitbucket" in lower case); "unknown".
models::PlatformType ResolveHeuristicPlatformForHost(std::string_view host);

// The platform whose outside credentials may go to host, first source
// deciding: the recorded platform of a stored host (one of the five), the
// configured platform (one of the five), the hosts known to gh, glab and the
// Bitbucket variables (a variable of the host's own counts), the public hosts
// by their exact names, tea's hosts (one version request), and last the
// words of the name of a host of the account store (storing it named it).
// "unknown" for any other host. Only a host known to tea alone costs a
// request.
models::PlatformType ExternalCredentialPlatform(const Sources& sources, std::string_view host);

// Whether the user named host for platform: it is the platform's public host,
// config.yaml gives it that platform, the account store holds it with that
// platform or none recorded, or the platform's tool (a Bitbucket variable of
// the host) knows it. Words in the host name do not count.
bool HostNamedForPlatform(const Sources& sources, std::string_view host, const models::PlatformType& platform);

// The configured api_url of the host (trailing "/" removed), else the
// platform's usual base for the host; empty for a kind outside the five.
std::string ResolveAPIBaseURL(const config::Config* cfg, std::string_view platform, std::string_view host);
// The configured api_url of the host alone (trailing "/" removed); empty
// when the host has none.
std::string ConfiguredAPIBaseURL(const config::Config* cfg, std::string_view host);

}  // namespace kov::routing
