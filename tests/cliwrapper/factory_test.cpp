// The wrapper factory (which executable, which host and token in which
// variables) and the reading of a created item's URL.
#include <gtest/gtest.h>

#include "cliwrapper/cliwrapper.hpp"
#include "cliwrapper/github.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::cliwrapper {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Strings = std::vector<std::string>;

TEST(NewCLIWrapperForHost, RefusesWhatCannotRun) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.on({"--version"}, "gh version 2.23.0\n");
  const std::string missing = env.root() + "/nowhere/gh";
  struct Case {
    models::PlatformType kind;
    std::string path;
    std::string err;
  };
  const Case cases[] = {
      {models::PlatformGitHub, "", "binary path is required"},
      {models::PlatformGitHub, missing, "CLI binary not available: " + missing},
      {models::PlatformUnknown, gh.path(), "unsupported platform: unknown"},
      // Availability is checked before the kind.
      {models::PlatformUnknown, missing, "CLI binary not available: " + missing},
      // Bitbucket has no tool of its own.
      {models::PlatformBitbucket, gh.path(), "unsupported platform: bitbucket"},
      // A program that answers --version but not as the Gitea client is
      // not taken for tea (for Forgejo too, which tea serves).
      {models::PlatformGitea, gh.path(), "CLI binary not available: " + gh.path()},
      {models::PlatformForgejo, gh.path(), "CLI binary not available: " + gh.path()},
  };
  for (const auto& c : cases) {
    auto w = NewCLIWrapperForHost(c.kind, c.path, "", "", "");
    ASSERT_FALSE(w) << c.path;
    EXPECT_EQ(w.err().what(), c.err);
  }

  FakeTool failing(env, "gh-old");
  failing.on({"--version"}, "", 1);
  auto w = NewCLIWrapperForHost(models::PlatformGitHub, failing.path(), "", "", "");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.err().what(), "CLI binary not available: " + failing.path());
}

TEST(NewCLIWrapperForHost, GitHubHostAndTokenGoToTheEnvironment) {
  TempEnv env;
  FakeTool gh(env, "gh");
  struct Case {
    std::string host, token;
    Strings want;
  };
  const Case cases[] = {
      // github.com is named too, so that a GH_HOST of the user's own cannot
      // send the request elsewhere.
      {"", "", {"GH_HOST=github.com"}},
      {"github.com", "", {"GH_HOST=github.com"}},
      {"", "ghp_x", {"GH_HOST=github.com", "GH_TOKEN=ghp_x"}},
      {"github.com", "ghp_x", {"GH_HOST=github.com", "GH_TOKEN=ghp_x"}},
      {"ghe.example.com", "", {"GH_HOST=ghe.example.com"}},
      // gh ignores GH_TOKEN for an enterprise host: the token goes to
      // GH_ENTERPRISE_TOKEN as well.
      {"ghe.example.com", "ghp_x", {"GH_HOST=ghe.example.com", "GH_TOKEN=ghp_x", "GH_ENTERPRISE_TOKEN=ghp_x"}},
      // Only the exact public host name counts as the public service.
      {"GitHub.com", "", {"GH_HOST=GitHub.com"}},
      {"www.github.com", "", {"GH_HOST=www.github.com"}},
  };
  for (const auto& c : cases) {
    auto w = NewCLIWrapperForHost(models::PlatformGitHub, gh.path(), c.host, "ignored-login", c.token);
    ASSERT_TRUE(w) << w.err().what();
    auto gw = std::dynamic_pointer_cast<GitHubWrapper>(*w);
    ASSERT_TRUE(gw);
    EXPECT_EQ(gw->executor().Env(), c.want) << c.host << " " << c.token;
    EXPECT_EQ(gw->executor().BinaryPath(), gh.path());
    EXPECT_EQ(gw->executor().Timeout(), core::Second * 30);
    EXPECT_EQ(gw->host(), c.host);
    EXPECT_EQ(gw->GetPlatform(), models::PlatformGitHub);
  }
  // The token never reaches a command line: only --version ran so far.
  for (const auto& call : gh.calls()) EXPECT_EQ(call.args, (Strings{"--version"}));
}

TEST(ParseCreatedURL, FindsTheNewItemsAddress) {
  struct Case {
    std::string output, want;
  };
  const Case cases[] = {
      {"https://github.com/o/r/pull/7\n", "https://github.com/o/r/pull/7"},
      {"\nCreating pull request for fix into main in o/r\n\n  https://github.com/o/r/pull/8  \n",
       "https://github.com/o/r/pull/8"},
      // A URL line is kept whole, words after the URL included.
      {"Created merge request\nhttps://gitlab.com/o/r/-/merge_requests/3  (draft)\n",
       "https://gitlab.com/o/r/-/merge_requests/3  (draft)"},
      // Otherwise the last word that is a URL.
      {"Created issue #4 at https://example.com/o/r/issues/4", "https://example.com/o/r/issues/4"},
      {"see http://a.example/1 and then http://b.example/2 for details", "http://b.example/2"},
      {"no address here\nat all", ""},
      {"", ""},
      {"ftp://example.com/x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCreatedURL(c.output), c.want) << c.output;
}

TEST(NumberFromCreatedURL, TheLastPathSegmentWhenItIsANumber) {
  struct Case {
    std::string url;
    std::int64_t want;
  };
  const Case cases[] = {
      {"https://github.com/o/r/issues/13", 13},
      {"https://github.com/o/r/pull/9/", 9},
      {"https://ghe.example/o/r/pull/42?draft=1#top", 42},
      {"https://gitlab.com/o/r/-/merge_requests/3  (draft)", 3},
      {"https://github.com/o/r/issues/new", 0},
      {"https://github.com/o/r/issues/99999999999999999999", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(numberFromCreatedURL(c.url), c.want) << c.url;
}

TEST(NormalizeState, ToolStatesReadAsTheRecordsValues) {
  EXPECT_EQ(normalizePRState("OPEN"), models::PRStateOpen);
  EXPECT_EQ(normalizePRState("CLOSED"), models::PRStateClosed);
  EXPECT_EQ(normalizePRState("MERGED"), models::PRStateMerged);
  EXPECT_EQ(normalizePRState("opened"), models::PRStateOpen);
  EXPECT_EQ(normalizePRState(""), models::PRState(""));
  EXPECT_EQ(normalizeIssueState("OPEN"), models::IssueStateOpen);
  EXPECT_EQ(normalizeIssueState("Closed"), models::IssueStateClosed);
  EXPECT_EQ(normalizeIssueState("opened"), models::IssueStateOpen);
}

}  // namespace
}  // namespace kov::cliwrapper
