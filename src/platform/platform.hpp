#pragma once
// What the program knows about each kind of hosting platform, in one table:
// its name, its public service, where its REST API lives, which variables
// of the environment hold its tokens and which tool of its own (gh, glab,
// tea) knows its hosts and tokens. Everything that asks "which platform is
// this" or "where does this platform answer" reads the table instead of a
// chain of comparisons; a new kind is a new row.
//
// The table is built at compile time and never changes.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/types.hpp"

namespace kov::platform {

// How a platform's own tool (or the environment, for Bitbucket) hands out
// a token for a host.
enum class TokenSource {
  None,
  GHAuthToken,         // `gh auth token [--hostname <host>] [--user <user>]`
  GlabAuthStatus,      // `glab auth status -t [--hostname <host>]`
  TeaLogins,           // the token of a login of `tea logins list -o yaml`
  BitbucketVariables,  // BITBUCKET_TOKEN_HOST_<base64url(host)>, BITBUCKET_TOKEN_<HOST>, BITBUCKET_TOKEN
};

// Where the hosts known outside the program's own stores are listed.
enum class HostSource {
  None,
  GHHosts,             // GH_HOST and gh's hosts.yml
  GlabHosts,           // GL_HOST, GITLAB_HOST and glab's hosts.yml/config.yml
  TeaLogins,           // the URLs of tea's logins
  BitbucketVariables,  // the hosts named by BITBUCKET_TOKEN_HOST_* variables
};

struct Facts {
  std::string_view kind;         // the models::PlatformType text
  std::string_view displayName;  // "GitHub"
  std::string_view publicHost;   // the public service: "github.com"
  // The API of the public service (used for an empty host and for the
  // public host itself)...
  std::string_view publicAPIBase;
  // ...and the path of the API under a self-hosted server's address:
  // "https://<host>" followed by it.
  std::string_view selfHostedAPIPath;
  // The environment variables that hold the platform's own token, in the
  // order they are read. Such a token goes only to a host the user named
  // for this platform.
  std::span<const std::string_view> tokenVariables;
  // The platform's own command-line tool ("" for none), and the family of
  // tools it belongs to ("gitea" for tea, which serves Forgejo too).
  std::string_view tool;
  std::string_view toolFamily;
  TokenSource tokens;
  HostSource hosts;
  // The tool is pointed at an account by its login only; the token is not
  // handed to it.
  bool toolTakesLoginOnly;
  // A user name and password from git's credential helper go to the API
  // together, as "user:password" (basic authentication), rather than the
  // password alone as a token (Gitea and Forgejo).
  bool basicAuthFromGit;
};

namespace detail {
inline constexpr std::string_view kGitHubVariables[] = {"GITHUB_TOKEN", "GH_TOKEN"};
inline constexpr std::string_view kGitLabVariables[] = {"GITLAB_TOKEN"};
inline constexpr std::string_view kBitbucketVariables[] = {"BITBUCKET_TOKEN"};
}  // namespace detail

// The rows, in the order the sources of known hosts are consulted (gh's
// hosts before glab's).
inline constexpr std::array<Facts, 5> kPlatforms{{
    {.kind = "github",
     .displayName = "GitHub",
     .publicHost = models::PublicGitHubHost,
     .publicAPIBase = "https://api.github.com",
     .selfHostedAPIPath = "/api/v3",
     .tokenVariables = detail::kGitHubVariables,
     .tool = "gh",
     .toolFamily = "github",
     .tokens = TokenSource::GHAuthToken,
     .hosts = HostSource::GHHosts,
     .toolTakesLoginOnly = false,
     .basicAuthFromGit = false},
    {.kind = "gitlab",
     .displayName = "GitLab",
     .publicHost = models::PublicGitLabHost,
     .publicAPIBase = "https://gitlab.com/api/v4",
     .selfHostedAPIPath = "/api/v4",
     .tokenVariables = detail::kGitLabVariables,
     .tool = "glab",
     .toolFamily = "gitlab",
     .tokens = TokenSource::GlabAuthStatus,
     .hosts = HostSource::GlabHosts,
     .toolTakesLoginOnly = false,
     .basicAuthFromGit = false},
    {.kind = "gitea",
     .displayName = "Gitea",
     .publicHost = models::PublicGiteaHost,
     .publicAPIBase = "https://gitea.com/api/v1",
     .selfHostedAPIPath = "/api/v1",
     .tokenVariables = {},
     .tool = "tea",
     .toolFamily = "gitea",
     .tokens = TokenSource::TeaLogins,
     .hosts = HostSource::TeaLogins,
     .toolTakesLoginOnly = true,
     .basicAuthFromGit = true},
    {.kind = "forgejo",
     .displayName = "Forgejo",
     .publicHost = models::PublicForgejoHost,
     .publicAPIBase = "https://codeberg.org/api/v1",
     .selfHostedAPIPath = "/api/v1",
     .tokenVariables = {},
     .tool = "tea",
     .toolFamily = "gitea",
     .tokens = TokenSource::TeaLogins,
     .hosts = HostSource::TeaLogins,
     .toolTakesLoginOnly = true,
     .basicAuthFromGit = true},
    {.kind = "bitbucket",
     .displayName = "Bitbucket",
     .publicHost = models::PublicBitbucketHost,
     .publicAPIBase = "https://api.bitbucket.org/2.0",
     .selfHostedAPIPath = "/2.0",
     .tokenVariables = detail::kBitbucketVariables,
     .tool = "",
     .toolFamily = "",
     .tokens = TokenSource::BitbucketVariables,
     .hosts = HostSource::BitbucketVariables,
     .toolTakesLoginOnly = false,
     .basicAuthFromGit = false},
}};

// Words of a host name that suggest a platform, in the order they are
// tried: "gitlab" before "github", so a host that names both is GitLab's.
struct HostWord {
  std::string_view word;
  std::string_view kind;
};
inline constexpr HostWord kHostWords[] = {
    {"gitlab", "gitlab"},   {"github", "github"},   {"gitea", "gitea"},
    {"forgejo", "forgejo"}, {"codeberg", "forgejo"}, {"bitbucket", "bitbucket"},
};

// The row of a kind, compared exactly ("github"; not "GitHub"); null for
// "unknown" and every other text.
constexpr const Facts* Find(std::string_view kind) {
  for (const auto& row : kPlatforms) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}
inline const Facts* Find(const models::PlatformType& kind) { return Find(std::string_view(kind.str())); }

// The public host of a kind ("github.com"); empty for a kind without a row.
std::string_view PublicHostOf(const models::PlatformType& kind);
// The kind whose public host is exactly host; "unknown" for any other.
models::PlatformType OfPublicHost(std::string_view host);
// The kind a host name suggests: its public host exactly, else the first
// of kHostWords the lower-case host contains; "unknown" otherwise.
models::PlatformType GuessFromHostName(std::string_view host);

// The usual API base of a kind on a host (already normalised): the public
// API for an empty host or the public host, else "https://<host>" and the
// self-hosted path. Empty for a kind without a row.
std::string DefaultAPIBase(const models::PlatformType& kind, std::string_view host);

// The token variables of a kind as owned strings (none for a kind without
// variables or without a row).
std::vector<std::string> TokenVariables(const models::PlatformType& kind);

}  // namespace kov::platform
