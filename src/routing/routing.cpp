/*
 * Maps a host to the platform kind that serves it, and to the base URL of its REST API. Each
 * question normalises the host first and asks its sources in a fixed order, where the first that
 * answers decides. Those sources are the account store, the configured platforms, the host lists
 * of the platform table's tools, the public host names, and words in the name. The deterministic
 * paths never touch the network. Only the tea branch calls InferTeaPlatform, which sends one
 * version request. Sources lets a caller supply the tools' host lists; every other path reads
 * nativeauth directly.
 */
#include "routing/routing.hpp"

#include "authstore/auth_config.hpp"
#include "config/host.hpp"
#include "config/validate.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "hostname/hostname.hpp"
#include "http/http.hpp"
#include "nativeauth/nativeauth.hpp"
#include "platform/platform.hpp"
#include "url/url.hpp"

namespace kov::routing {

namespace {

// Uses the caller's host lister when one is set, so the lists can be supplied without reading the
// tools' own files.
core::Result<std::vector<std::string>> knownHosts(const Sources& sources, platform::HostSource source) {
  return sources.knownHosts ? sources.knownHosts(source) : nativeauth::KnownHosts(source);
}

// A host of the account store: one with a default token or an account.
bool storedHost(const authstore::AuthConfig* auth, const std::string& host) {
  // A null store means no stored host. Either a default token or at least one listed user is
  // enough.
  return auth && (auth->GetToken(host).found || !auth->ListUsersForHost(host).empty());
}

// A recorded or configured platform that is one of the five.
std::optional<models::PlatformType> knownPlatform(std::string_view p) {
  // A value outside the valid types is dropped, so the caller goes on to its next source instead
  // of returning a name it cannot route.
  if (!config::IsValidPlatformType(p)) return std::nullopt;
  return models::PlatformType(std::string(p));
}

// The host is known to the tool (or the variables) of a row of the platform
// table: listed by it, or, for Bitbucket, named by a token variable of its own.
bool toolNamesHost(const Sources& sources, const platform::Facts& row, const std::string& host) {
  // A tool's list is checked first. For the Bitbucket row, a variable tied to this host also
  // counts even when no list names it.
  if (hostname::HostListed(knownHosts(sources, row.hosts), host)) return true;
  // Only the BitbucketVariables row gets this second check; every other row relies on its list
  // alone.
  return row.hosts == platform::HostSource::BitbucketVariables && nativeauth::HasBitbucketVariableForHost(host);
}

}  // namespace

models::PlatformType ResolveHeuristicPlatformForHost(std::string_view host) {
  return platform::GuessFromHostName(host);
}

models::PlatformType ResolvePlatformForHostDeterministic(const authstore::AuthConfig* auth, const config::Config* cfg,
                                                         std::string_view rawHost) {
  // The stored, configured and listed names are compared in normalised form, so the input must be
  // normalised the same way.
  std::string host = hostname::NormalizeHost(rawHost);
  if (host.empty()) return models::PlatformUnknown;
  if (auth) {
    // The recorded platform is returned as stored, without the validity check that
    // ExternalCredentialPlatform applies.
    if (auto p = auth->GetPlatformForHost(host); p.found && !p.value.empty()) return models::PlatformType(p.value);
  }
  if (cfg) {
    if (auto [p, found] = cfg->FindPlatformByHost(host); found && !p.Type.empty()) return models::PlatformType(p.Type);
  }
  // The hosts known to gh, to glab and to the Bitbucket variables; tea's
  // logins name a server of either Gitea or Forgejo, which only the server
  // can tell (ResolvePlatformForHost).
  for (const auto& row : platform::kPlatforms) {
    // Rows with no host source have nothing to list. tea's logins are skipped here, so this path
    // never needs the network.
    if (row.hosts == platform::HostSource::None || row.hosts == platform::HostSource::TeaLogins) continue;
    if (hostname::HostListed(nativeauth::KnownHosts(row.hosts), host)) return models::PlatformType(row.kind);
  }
  // Only after every local source is silent do words in the name decide, and this may still give
  // unknown.
  return ResolveHeuristicPlatformForHost(host);
}

models::PlatformType ResolvePlatformForHost(const authstore::AuthConfig* auth, const config::Config* cfg, std::string_view rawHost) {
  std::string host = hostname::NormalizeHost(rawHost);
  if (host.empty()) return models::PlatformUnknown;
  // Already normalised here, so the second normalisation inside is a no-op.
  auto p = ResolvePlatformForHostDeterministic(auth, cfg, host);
  if (p != models::PlatformUnknown) return p;
  // Only a host that tea lists gets the network probe; any other unresolved host stays unknown.
  if (!hostname::HostListed(nativeauth::GetTeaHosts(), host)) return models::PlatformUnknown;
  return InferTeaPlatform(host);
}

core::Result<models::PlatformType> ResolvePlatformForHostOrAsk(
    const authstore::AuthConfig* auth, const config::Config* cfg, std::string_view host,
    const std::function<core::Result<models::PlatformType>()>& ask) {
  auto platform = ResolvePlatformForHostDeterministic(auth, cfg, host);
  // An empty platform is treated like unknown, so the user is asked in both cases.
  if (platform != models::PlatformUnknown && !platform.empty()) return platform;
  return ask();
}

models::PlatformType ExternalCredentialPlatform(const Sources& sources, std::string_view rawHost) {
  std::string host = hostname::NormalizeHost(rawHost);
  if (host.empty()) return models::PlatformUnknown;
  if (sources.auth) {
    // A recorded platform that is not one of the valid kinds does not end the search; the later
    // sources still get a say.
    if (auto p = sources.auth->GetPlatformForHost(host); p.found) {
      if (auto k = knownPlatform(p.value)) return *k;
    }
  }
  // Computed up front because it decides the last fallback: only a stored host may be routed by
  // the words in its name.
  bool stored = storedHost(sources.auth, host);
  if (sources.cfg) {
    if (auto [p, found] = sources.cfg->FindPlatformByHost(host); found) {
      if (auto k = knownPlatform(p.Type)) return *k;
    }
  }
  // tea's logins come after the public hosts: only the server tells Gitea
  // from Forgejo.
  for (const auto& row : platform::kPlatforms) {
    if (row.hosts == platform::HostSource::None || row.hosts == platform::HostSource::TeaLogins) continue;
    if (toolNamesHost(sources, row, host)) return models::PlatformType(row.kind);
  }
  // Matches exact public host names only, so a lookalike host such as one containing "github" does
  // not qualify here.
  if (auto p = config::PlatformOfPublicHost(host); p != models::PlatformUnknown) return p;
  // This comes after the public hosts, so a public host never costs a request.
  if (hostname::HostListed(knownHosts(sources, platform::HostSource::TeaLogins), host)) return InferTeaPlatform(host);
  if (stored) return ResolveHeuristicPlatformForHost(host);
  return models::PlatformUnknown;
}

bool HostNamedForPlatform(const Sources& sources, std::string_view rawHost, const models::PlatformType& platform) {
  std::string host = hostname::NormalizeHost(rawHost);
  if (host.empty()) return false;
  // The platform's own public host always counts as named.
  if (host == platform::PublicHostOf(platform)) return true;
  if (sources.cfg) {
    if (auto [p, found] = sources.cfg->FindPlatformByHost(host); found && p.Type == platform.str()) return true;
  }
  if (storedHost(sources.auth, host)) {
    auto recorded = sources.auth->GetPlatformForHost(host);
    // A stored host with no recorded platform counts for any platform; a recorded one counts only
    // for its own platform.
    if (!recorded.found || recorded.value == platform.str()) return true;
  }
  const platform::Facts* row = platform::Find(platform);
  // A platform missing from the table is never named by a tool.
  return row && toolNamesHost(sources, *row, host);
}

models::PlatformType InferTeaPlatform(std::string_view rawHost) {
  std::string host = hostname::NormalizeHost(rawHost);
  if (host.empty()) return models::PlatformUnknown;
  // The name alone settles Forgejo, with no request. A name containing "gitea" still gets probed.
  if (host == models::PublicForgejoHost || core::Contains(core::ToLower(host), "forgejo")) {
    return models::PlatformForgejo;
  }
  http::Request req;
  req.url = core::Sprintf("https://%s/api/v1/version", host);
  req.maxBodyBytes = 8192;
  auto resp = http::Do(core::Context::Background().WithTimeout(TeaProbeTimeout), req);
  // Any failure of the request, a timeout included, falls back to Gitea.
  if (!resp) return models::PlatformGitea;
  // The marker word may appear in the Server header, in the version header, or in the body, which
  // is capped at 8192 bytes. Joining them with spaces lets one search cover all three.
  std::string text = resp->headers.Get("Server") + " " + resp->headers.Get("X-Forgejo-Version") + " " + resp->body;
  return core::Contains(core::ToLower(text), "forgejo") ? models::PlatformForgejo : models::PlatformGitea;
}

std::string ConfiguredAPIBaseURL(const config::Config* cfg, std::string_view rawHost) {
  if (!cfg) return "";
  if (auto [p, found] = cfg->FindPlatformByHost(hostname::NormalizeHost(rawHost)); found && !p.APIURL.empty()) {
    return std::string(core::TrimRight(p.APIURL, "/"));
  }
  return "";
}

std::string ResolveAPIBaseURL(const config::Config* cfg, std::string_view platform, std::string_view rawHost) {
  std::string configured = ConfiguredAPIBaseURL(cfg, rawHost);
  // A configured api_url overrides the platform's default even when the platform argument is wrong
  // for the host.
  if (!configured.empty()) return configured;
  return platform::DefaultAPIBase(models::PlatformType(platform), hostname::NormalizeHost(rawHost));
}

}  // namespace kov::routing
