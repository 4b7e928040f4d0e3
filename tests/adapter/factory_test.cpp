// The adapter factory and registry.
#include <gtest/gtest.h>

#include "adapter/factory.hpp"
#include "adapter/gitea/adapter.hpp"
#include "adapter/github/adapter.hpp"
#include "adapter/gitlab/adapter.hpp"
#include "adapter/hybrid/adapter.hpp"
#include "adapter/registry.hpp"
#include "cliwrapper/github.hpp"
#include "errors/kov_error.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::adapter {
namespace {

TEST(AdapterFactory, BuildsTheRESTAdapterOfEachKnownKind) {
  auto gh = NewAdapter(models::PlatformGitHub, "ghe.example.com", "https://ghe.example.com/api/v3", "t");
  ASSERT_TRUE(gh) << gh.err().what();
  EXPECT_EQ((*gh)->Type(), models::PlatformGitHub);
  EXPECT_EQ((*gh)->Host(), "ghe.example.com");
  EXPECT_TRUE(std::dynamic_pointer_cast<github::Adapter>(*gh));

  auto gl = NewAdapter(models::PlatformGitLab, "", "", "t");
  ASSERT_TRUE(gl) << gl.err().what();
  EXPECT_EQ((*gl)->Type(), models::PlatformGitLab);
  EXPECT_EQ((*gl)->Host(), "gitlab.com");

  auto hybrid = NewHybridAdapter(models::PlatformGitLab, "gitlab.example.com", "", "t", "jdoe");
  ASSERT_TRUE(hybrid);
  EXPECT_TRUE(std::dynamic_pointer_cast<gitlab::Adapter>(*hybrid));

  for (const auto& kind : {models::PlatformGitea, models::PlatformForgejo}) {
    auto a = NewHybridAdapter(kind, "git.example.org", "", "t", "");
    ASSERT_TRUE(a) << a.err().what();
    EXPECT_EQ((*a)->Type(), kind);
    EXPECT_EQ((*a)->Host(), "git.example.org");
    EXPECT_TRUE(std::dynamic_pointer_cast<gitea::Adapter>(*a));
  }
}

TEST(AdapterFactory, KindsWithoutARowAreUnsupported) {
  for (const char* kind : {"GitHub", "unknown", "", "Gitea", "bitbucket", "GITLAB"}) {
    auto a = NewAdapter(models::PlatformType(kind), "h", "", "t");
    ASSERT_FALSE(a) << kind;
    EXPECT_EQ(a.err().what(), std::string("unsupported platform: ") + kind);
    auto h = NewHybridAdapter(models::PlatformType(kind), "h", "", "t", "");
    ASSERT_FALSE(h) << kind;
    EXPECT_EQ(h.err().what(), std::string("unsupported platform: ") + kind);
  }
  EXPECT_FALSE(findAdapterFactory("GitHub"));
  ASSERT_TRUE(findAdapterFactory("github"));
  EXPECT_EQ(findAdapterFactory("github")->displayName, "GitHub");
  EXPECT_EQ(findAdapterFactory("gitlab")->displayName, "GitLab");
}

TEST(AdapterFactory, ConstructorFailures) {
  // NewAdapter hands the constructor's error on unchanged...
  auto a = NewAdapter(models::PlatformGitHub, "h", "https://[::1", "t");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.err().what(), "parse \"https://[::1\": missing ']' in host");
  // ...the connecting factory names the platform and keeps the cause.
  auto h = NewHybridAdapter(models::PlatformGitLab, "h", "https://[::1", "t", "");
  ASSERT_FALSE(h);
  EXPECT_EQ(h.err().what(), "failed to create GitLab adapter: parse \"https://[::1\": missing ']' in host");
  EXPECT_TRUE(h.err().Unwrap());
}

TEST(AdapterFactory, WrapsGitHubInTheHybridAdapterWhenGhAnswers) {
  testing::TempEnv env;
  // No gh: the REST adapter itself, and push mirrors are simply absent.
  auto plain = NewHybridAdapter(models::PlatformGitHub, "ghe.example.com", "", "ghp_t", "alice");
  ASSERT_TRUE(plain) << plain.err().what();
  EXPECT_TRUE(std::dynamic_pointer_cast<github::Adapter>(*plain));
  EXPECT_FALSE(service::AsRepoMirrorService((*plain)->Repo()));

  testing::FakeTool gh(env, "gh");
  gh.on({"--version"}, "gh version 2.23.0 (2023-02-21)\n");
  auto a = NewHybridAdapter(models::PlatformGitHub, "ghe.example.com", "", "ghp_t", "alice");
  ASSERT_TRUE(a) << a.err().what();
  auto h = std::dynamic_pointer_cast<hybrid::HybridAdapter>(*a);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->CLIEnabled());
  EXPECT_TRUE(h->RESTEnabled());
  EXPECT_EQ(h->Type(), models::PlatformGitHub);
  EXPECT_EQ(h->Host(), "ghe.example.com");
  EXPECT_TRUE(std::dynamic_pointer_cast<github::Adapter>(h->restAdapter()));
  auto w = std::dynamic_pointer_cast<cliwrapper::GitHubWrapper>(h->wrapper());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->executor().BinaryPath(), gh.path());
  EXPECT_EQ(w->executor().Env(), (std::vector<std::string>{"GH_HOST=ghe.example.com", "GH_TOKEN=ghp_t",
                                                           "GH_ENTERPRISE_TOKEN=ghp_t"}));
  // Only availability probes ran, none with the token on its command line.
  for (const auto& call : gh.calls()) EXPECT_EQ(call.args, (std::vector<std::string>{"--version"}));

  // Push mirrors pass the executors' check and are refused by the hybrid
  // adapter, as GitHub has none.
  auto mirrors = service::AsRepoMirrorService(h->Repo());
  ASSERT_TRUE(mirrors);
  auto err = mirrors->SyncMirror(core::Context::Background(), "o", "r");
  auto k = core::As<errors::KOVError>(err);
  ASSERT_TRUE(k) << err.what();
  EXPECT_EQ(k->Type, errors::ErrorTypeGeneral);
  EXPECT_EQ(k->Message, "repo mirror in hybrid mode is not supported");
}

TEST(AdapterFactory, ToolsThatDoNotAnswerOrDoNotApplyAreSkipped) {
  testing::TempEnv env;
  testing::FakeTool gh(env, "gh");
  gh.on({"--version"}, "", 1, "broken\n");
  auto a = NewHybridAdapter(models::PlatformGitHub, "github.com", "", "t", "");
  ASSERT_TRUE(a) << a.err().what();
  EXPECT_TRUE(std::dynamic_pointer_cast<github::Adapter>(*a));

  // A tool that hangs on --version is given up after the probe's deadline.
  env.writeScript("gh", "#!/bin/sh\nsleep 5\n");
  auto saved = cliwrapper::ProbeTimeout;
  cliwrapper::ProbeTimeout = core::Millisecond * 200;
  auto start = std::chrono::steady_clock::now();
  a = NewHybridAdapter(models::PlatformGitHub, "github.com", "", "t", "");
  cliwrapper::ProbeTimeout = saved;
  ASSERT_TRUE(a) << a.err().what();
  EXPECT_TRUE(std::dynamic_pointer_cast<github::Adapter>(*a));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  // GitLab has no wrapper yet: glab is not even asked.
  testing::FakeTool glab(env, "glab");
  auto gl = NewHybridAdapter(models::PlatformGitLab, "gitlab.com", "", "t", "");
  ASSERT_TRUE(gl);
  EXPECT_TRUE(std::dynamic_pointer_cast<gitlab::Adapter>(*gl));
  EXPECT_TRUE(glab.calls().empty());
}

TEST(AdapterRegistry, RegisterReplacesAndDefaultIsAnyHost) {
  Registry r = NewRegistry();
  EXPECT_FALSE(r.Default());
  EXPECT_EQ(r.DefaultHost(), "");
  auto first = *NewAdapter(models::PlatformGitHub, "github.com", "", "a");
  auto second = *NewAdapter(models::PlatformGitHub, "github.com", "", "b");
  r.Register("github.com", first);
  r.Register("github.com", second);
  EXPECT_EQ(r.Get("github.com"), second);
  EXPECT_FALSE(r.Get("gitlab.com"));

  r.SetDefault("never.example.com");
  EXPECT_EQ(r.DefaultHost(), "never.example.com");
  EXPECT_FALSE(r.Default());
  r.SetDefault("github.com");
  EXPECT_EQ(r.Default(), second);
}

}  // namespace
}  // namespace kov::adapter
