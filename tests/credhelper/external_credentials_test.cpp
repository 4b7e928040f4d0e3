// Credentials held by the platforms' tools and the environment, and which
// hosts may receive them.
#include <gtest/gtest.h>

#include "authstore/auth_config.hpp"
#include "core/base64.hpp"
#include "credhelper/external_credentials.hpp"
#include "credhelper/git_auth_fixture.hpp"

namespace kov::credhelper {
namespace {

using models::PlatformType;

// Uses the fixture's environment and deps, in which every tool lookup answers as not logged in
// until a test replaces it.
class ExternalCredentials : public GitAuthTest {};

TEST_F(ExternalCredentials, TokenByPlatformAndUser) {
  env.set("GH_TOKEN", "gh-env");
  env.set("GITLAB_TOKEN", "gitlab-env");
  env.set("BITBUCKET_TOKEN", "bb-env");
  // Only login tina on tea.example.com has a tea token. The Gitea row for tina therefore gets
  // tea-token, and the Forgejo row for tom gets nothing.
  deps.lookups.teaAuthTokenForLogin = [](const std::string& host, const std::string& login) -> core::Result<std::string> {
    if (host == "tea.example.com" && login == "tina") return std::string("tea-token");
    return core::NewError("no matching tea login found for host " + host);
  };
  struct Case {
    PlatformType platform;
    std::string host, user, token;  // empty: an error
  };
  // A row with an empty token requires only that no non-empty token comes back. On an unknown
  // platform no variable applies, even when the user names one.
  const std::vector<Case> cases = {
      {models::PlatformGitHub, "github.com", "", "gh-env"},
      {models::PlatformGitHub, "github.com", "GH_TOKEN", "gh-env"},
      // A token variable named as the user stays on its own platform.
      {models::PlatformGitLab, "gitlab.com", "GH_TOKEN", "gitlab-env"},
      {models::PlatformGitea, "tea.example.com", "GH_TOKEN", ""},
      {models::PlatformGitea, "tea.example.com", "BITBUCKET_TOKEN", ""},
      {models::PlatformBitbucket, "bitbucket.org", "BITBUCKET_TOKEN", "bb-env"},
      {models::PlatformGitea, "tea.example.com", "tina", "tea-token"},
      {models::PlatformForgejo, "tea.example.com", "tom", ""},
      {models::PlatformUnknown, "git.example.com", "GH_TOKEN", ""},
  };
  for (const auto& c : cases) {
    auto t = resolveExternalTokenForHost(c.platform, c.host, c.user, deps.lookups);
    if (c.token.empty()) {
      EXPECT_FALSE(t && !t->empty()) << c.platform.str() << " " << c.user;
    } else {
      ASSERT_TRUE(t) << c.platform.str() << " " << c.user << ": " << t.err().what();
      EXPECT_EQ(*t, c.token) << c.platform.str() << " " << c.user;
    }
  }
  // When nothing applies, the error names both the user and the host.
  EXPECT_EQ(resolveExternalTokenForHost(models::PlatformUnknown, "git.example.com", "zed", deps.lookups).err().what(),
            "no external token for zed on git.example.com");
}

// glab's token is handed out only when the requested user matches glab's current user. For user
// other the lookup fails until GITLAB_TOKEN is set, and that variable then answers.
TEST_F(ExternalCredentials, GlabTokenOnlyForGlabsOwnUser) {
  deps.lookups.glabCurrentUser = [](const std::string&) { return core::Result<std::string>(std::string("gl")); };
  deps.lookups.glabAuthToken = [](const std::string&) { return core::Result<std::string>(std::string("glab-tok")); };
  EXPECT_EQ(*resolveExternalTokenForHost(models::PlatformGitLab, "gitlab.com", "gl", deps.lookups), "glab-tok");
  EXPECT_EQ(resolveExternalTokenForHost(models::PlatformGitLab, "gitlab.com", "other", deps.lookups).err().what(),
            "no external token for other on gitlab.com");
  env.set("GITLAB_TOKEN", "gitlab-env");
  EXPECT_EQ(*resolveExternalTokenForHost(models::PlatformGitLab, "gitlab.com", "other", deps.lookups), "gitlab-env");
}

// What git's credential helper hands out: a token variable only on the one
// host it serves, under any spelling DNS reads as that host. (The platform's
// token for a host the user named for it, which the sync takes, is not
// limited so.)
TEST_F(ExternalCredentials, ServedTokenOnlyOnTheHostTheVariableServes) {
  // GITLAB_HOST is given as a URL, yet only its host name counts. The variable therefore serves
  // gl.corp.test, but not gitlab.com and not the same name with a port.
  env.set("GITLAB_TOKEN", "gitlab-env");
  env.set("GITLAB_HOST", "https://gl.corp.test");
  env.set("GH_TOKEN", "gh-env");
  deps.lookups.ghAuthTokenForHost = [](const std::string&, const std::string&) -> core::Result<std::string> {
    return core::NewError("not logged in");
  };
  struct Case {
    PlatformType platform;
    std::string host, token;  // empty: none
  };
  // Host matching ignores letter case and a trailing dot, but a port makes a different host. With
  // no GH_HOST set, GH_TOKEN serves github.com and not another GitHub host.
  const std::vector<Case> cases = {
      {models::PlatformGitLab, "gl.corp.test", "gitlab-env"},
      {models::PlatformGitLab, "GL.CORP.TEST.", "gitlab-env"},
      {models::PlatformGitLab, "gitlab.com", ""},
      {models::PlatformGitLab, "gl.corp.test:8443", ""},
      {models::PlatformGitHub, "github.com", "gh-env"},
      {models::PlatformGitHub, "GitHub.com.", "gh-env"},
      {models::PlatformGitHub, "ghe.corp.test", ""},
  };
  for (const auto& c : cases) {
    auto t = servedExternalToken(c.platform, c.host, "", deps.lookups);
    if (c.token.empty()) {
      EXPECT_FALSE(t && !t->empty()) << c.host;
    } else {
      ASSERT_TRUE(t) << c.host << ": " << t.err().what();
      EXPECT_EQ(*t, c.token) << c.host;
    }
  }
  // platformExternalToken is not held to the variable's host: it gives the GitLab variable for
  // gitlab.com although GITLAB_HOST names another host.
  EXPECT_EQ(*platformExternalToken(models::PlatformGitLab, "gitlab.com", "", deps.lookups), "gitlab-env");
}

// A host counts as named when it is stored in the account file, listed under platforms in
// config.yaml, reported by a tool's host list, or covered by a per-host Bitbucket variable. The
// stored record, the configured type or the reporting tool supplies the platform.
TEST_F(ExternalCredentials, OnlyHostsTheUserNamed) {
  auto store = authstore::NewAuthConfig();
  store->SetToken("code.corp.example", "stored-token", "sam", "gitea");
  env.writeFile(env.configDir() + "/config.yaml", "platforms:\n  - host: ghe.corp.example\n    type: github\n");
  // gh reports its host as a URL with a scheme and a trailing slash, yet gh.tool.example still
  // matches by its name.
  deps.lookups.ghHosts = [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{"https://gh.tool.example/"}); };
  deps.lookups.glabHosts = [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{"gl.tool.example"}); };
  deps.lookups.teaHosts = [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{"forgejo.tool.example"}); };
  store->SetToken("github.stored.example", "stored-token-2", "sue", "");
  // Two spellings of a per-host variable are covered: one suffixed with the base64url encoding of
  // the host, and one with the host upper-cased and its dots turned into underscores.
  env.set("BITBUCKET_TOKEN_HOST_" + core::Base64URLEncode("bb.corp.example"), "bb-host-token");
  env.set("BITBUCKET_TOKEN_BB2_CORP_EXAMPLE", "bb-host-token-2");
  struct Case {
    std::string host;
    PlatformType platform;
  };
  const std::vector<Case> cases = {
      {"github.com", models::PlatformGitHub},
      {"gitlab.com", models::PlatformGitLab},
      {"gitea.com", models::PlatformGitea},
      {"codeberg.org", models::PlatformForgejo},
      {"bitbucket.org", models::PlatformBitbucket},
      {"code.corp.example", models::PlatformGitea},
      {"ghe.corp.example", models::PlatformGitHub},
      {"gh.tool.example", models::PlatformGitHub},
      {"gl.tool.example", models::PlatformGitLab},
      {"forgejo.tool.example", models::PlatformForgejo},
      {"bb.corp.example", models::PlatformBitbucket},
      {"bb2.corp.example", models::PlatformBitbucket},
      // A stored host without a recorded platform: its name decides.
      {"github.stored.example", models::PlatformGitHub},
      // Words in a name are no naming.
      {"github.corp.example", models::PlatformUnknown},
      {"my-gitlab.example", models::PlatformUnknown},
      {"bitbucket.corp.example", models::PlatformUnknown},
      {"github.com:8443", models::PlatformUnknown},
      {"", models::PlatformUnknown},
  };
  // Names that merely contain a platform word, a well-known host with a port, and the empty host
  // all give PlatformUnknown here.
  for (const auto& c : cases) EXPECT_EQ(externalCredentialPlatform(store.get(), c.host, deps.lookups), c.platform) << c.host;
  // The platform used for choices (not for handing out tokens) still reads
  // the words.
  EXPECT_EQ(resolvePlatformForHost(store.get(), "github.corp.example"), models::PlatformGitHub);
}

// The user reported is gh's current user, or a tea login when the host has a single one (two
// logins give nothing). For Bitbucket it is the variable's name once BITBUCKET_TOKEN is set.
// GitLab gets nothing because glab is not logged in.
TEST_F(ExternalCredentials, ToolUser) {
  deps.lookups.ghCurrentUser = [](const std::string&) { return core::Result<std::string>(std::string("octo")); };
  deps.lookups.teaLoginNames = [](const std::string& host) {
    return core::Result<std::vector<std::string>>(host == "one.example" ? std::vector<std::string>{"tina"}
                                                                        : std::vector<std::string>{"a", "b"});
  };
  EXPECT_EQ(detectExternalUserForHost(models::PlatformGitHub, "github.com", deps.lookups), "octo");
  EXPECT_EQ(detectExternalUserForHost(models::PlatformGitLab, "gitlab.com", deps.lookups), "");
  EXPECT_EQ(detectExternalUserForHost(models::PlatformGitea, "one.example", deps.lookups), "tina");
  EXPECT_EQ(detectExternalUserForHost(models::PlatformForgejo, "two.example", deps.lookups), "");
  EXPECT_EQ(detectExternalUserForHost(models::PlatformBitbucket, "bitbucket.org", deps.lookups), "");
  env.set("BITBUCKET_TOKEN", "bb-env");
  EXPECT_EQ(detectExternalUserForHost(models::PlatformBitbucket, "bitbucket.org", deps.lookups), "BITBUCKET_TOKEN");
  EXPECT_EQ(detectExternalUserForHost(models::PlatformUnknown, "x.example", deps.lookups), "");
}

}  // namespace
}  // namespace kov::credhelper
