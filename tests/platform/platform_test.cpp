// The table of platform facts and its look-ups.
#include <gtest/gtest.h>

#include "platform/platform.hpp"

namespace kov::platform {
namespace {

// Find compares kinds exactly: a different case, an unknown name, an empty string or a trailing
// space all find nothing.
TEST(PlatformTable, KindsAreComparedExactly) {
  for (const char* kind : {"github", "gitlab", "gitea", "forgejo", "bitbucket"}) {
    ASSERT_TRUE(Find(kind)) << kind;
    EXPECT_EQ(Find(kind)->kind, kind);
    // Each platform's public host maps back to its own kind.
    EXPECT_EQ(OfPublicHost(Find(kind)->publicHost), models::PlatformType(kind)) << kind;
  }
  for (const char* kind : {"GitHub", "GITLAB", "unknown", "", "gitea "}) EXPECT_FALSE(Find(kind)) << kind;
  EXPECT_EQ(PublicHostOf(models::PlatformUnknown), "");
  // OfPublicHost is exact too, so a host spelled with different case maps to unknown.
  EXPECT_EQ(OfPublicHost("GitHub.com"), models::PlatformUnknown);
}

TEST(PlatformTable, HostNameGuesses) {
  struct Case {
    std::string host;
    models::PlatformType want;
  };
  // Host-name guessing ignores case and looks for a platform word anywhere in the host, ports
  // included; "codeberg" counts as Forgejo, and a host with no such word stays unknown.
  const Case cases[] = {
      {"gitea.com", models::PlatformGitea},
      {"codeberg.org", models::PlatformForgejo},
      {"git.codeberg.example", models::PlatformForgejo},
      {"GitLab.Example.COM", models::PlatformGitLab},
      // Both words: GitLab's is tried first.
      {"github-gitlab.example.com", models::PlatformGitLab},
      {"github.corp.example", models::PlatformGitHub},
      {"forgejo.internal:3000", models::PlatformForgejo},
      {"bitbucket.example.com", models::PlatformBitbucket},
      {"git.example.com", models::PlatformUnknown},
      {"", models::PlatformUnknown},
  };
  // Each case prints its host on failure, so a failing entry can be found.
  for (const auto& c : cases) EXPECT_EQ(GuessFromHostName(c.host), c.want) << c.host;
}

TEST(PlatformTable, DefaultAPIBases) {
  struct Case {
    models::PlatformType kind;
    std::string host, want;
  };
  // An empty or public host gives the service's public API address; any other host gets https, the
  // host with its port, and the platform's API path; an unknown kind gives an empty string.
  const Case cases[] = {
      {models::PlatformGitHub, "", "https://api.github.com"},
      {models::PlatformGitHub, "github.com", "https://api.github.com"},
      {models::PlatformGitHub, "ghe.example.com", "https://ghe.example.com/api/v3"},
      {models::PlatformGitLab, "", "https://gitlab.com/api/v4"},
      {models::PlatformGitLab, "gl.example.com:8443", "https://gl.example.com:8443/api/v4"},
      {models::PlatformGitea, "", "https://gitea.com/api/v1"},
      {models::PlatformForgejo, "", "https://codeberg.org/api/v1"},
      {models::PlatformForgejo, "f.example.com", "https://f.example.com/api/v1"},
      {models::PlatformBitbucket, "bitbucket.org", "https://api.bitbucket.org/2.0"},
      {models::PlatformBitbucket, "bb.example.com", "https://bb.example.com/2.0"},
      {models::PlatformUnknown, "x.example.com", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultAPIBase(c.kind, c.host), c.want) << c.kind.str() << " " << c.host;
}

TEST(PlatformTable, ToolsAndTokenSources) {
  // tea serves Gitea and Forgejo alike and is pointed at a login, never
  // handed a token; Bitbucket has no tool and reads the environment.
  EXPECT_EQ(Find("forgejo")->tool, "tea");
  // Forgejo reuses the Gitea tool family, so both are served by tea.
  EXPECT_EQ(Find("forgejo")->toolFamily, "gitea");
  EXPECT_TRUE(Find("gitea")->toolTakesLoginOnly);
  EXPECT_FALSE(Find("github")->toolTakesLoginOnly);
  EXPECT_EQ(Find("bitbucket")->tool, "");
  EXPECT_EQ(Find("bitbucket")->tokens, TokenSource::BitbucketVariables);
  // GitHub's token variables come in this order; Forgejo and unknown platforms have none.
  EXPECT_EQ(TokenVariables(models::PlatformGitHub), (std::vector<std::string>{"GITHUB_TOKEN", "GH_TOKEN"}));
  EXPECT_TRUE(TokenVariables(models::PlatformForgejo).empty());
  EXPECT_TRUE(TokenVariables(models::PlatformUnknown).empty());
}

}  // namespace
}  // namespace kov::platform
