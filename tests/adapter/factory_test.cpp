// The adapter factory and registry.
#include <gtest/gtest.h>

#include "adapter/factory.hpp"
#include "adapter/bitbucket/adapter.hpp"
#include "adapter/gitea/adapter.hpp"
#include "adapter/github/adapter.hpp"
#include "adapter/gitlab/adapter.hpp"
#include "adapter/hybrid/adapter.hpp"
#include "adapter/registry.hpp"
#include "cliwrapper/gitea.hpp"
#include "nativeauth/nativeauth.hpp"
#include "cliwrapper/github.hpp"
#include "cliwrapper/gitlab.hpp"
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
  for (const char* kind : {"GitHub", "unknown", "", "Gitea", "Bitbucket", "GITLAB"}) {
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

// Bitbucket Cloud is one service: the API base is the configured one, else
// BITBUCKET_API_BASE_URL, else the public API; the address routing makes up
// from a remote's host is never used, so the token never goes there.
TEST(AdapterFactory, BitbucketTalksOnlyToItsOwnAPI) {
  testing::TempEnv env;
  struct Case {
    std::string host, given, envBase, want;
  };
  const Case cases[] = {
      {"bitbucket.org", "https://api.bitbucket.org/2.0", "", "https://api.bitbucket.org/2.0"},
      {"", "", "", "https://api.bitbucket.org/2.0"},
      // A remote on another host that routing took for Bitbucket.
      {"bitbucket.evil.example", "https://bitbucket.evil.example/2.0", "", "https://api.bitbucket.org/2.0"},
      {"bitbucket.evil.example", "https://bitbucket.evil.example/2.0", "http://127.0.0.1:9/2.0",
       "http://127.0.0.1:9/2.0"},
      // A configured api_url is taken as it stands.
      {"bb.example.com", "http://127.0.0.1:8080/2.0", "http://127.0.0.1:9/2.0", "http://127.0.0.1:8080/2.0"},
  };
  for (const auto& c : cases) {
    env.set("BITBUCKET_API_BASE_URL", c.envBase);
    auto a = NewHybridAdapter(models::PlatformBitbucket, c.host, c.given, "t", "");
    ASSERT_TRUE(a) << a.err().what();
    // Never the hybrid adapter: Bitbucket has no tool.
    auto bb = std::dynamic_pointer_cast<bitbucket::Adapter>(*a);
    ASSERT_TRUE(bb) << c.host;
    EXPECT_EQ(bb->client().BaseURL().String(), c.want) << c.host << " " << c.given << " " << c.envBase;
    EXPECT_EQ(bb->Type(), models::PlatformBitbucket);
  }
  EXPECT_EQ(findAdapterFactory("bitbucket")->displayName, "Bitbucket");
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
  env.writeScript("gh", "#!/bin/sh\nsleep 30\n");
  auto saved = cliwrapper::ProbeTimeout;
  cliwrapper::ProbeTimeout = core::Millisecond * 200;
  auto start = std::chrono::steady_clock::now();
  a = NewHybridAdapter(models::PlatformGitHub, "github.com", "", "t", "");
  cliwrapper::ProbeTimeout = saved;
  ASSERT_TRUE(a) << a.err().what();
  EXPECT_TRUE(std::dynamic_pointer_cast<github::Adapter>(*a));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // A glab that fails its --version leaves GitLab on REST alone.
  testing::FakeTool glab(env, "glab");
  glab.on({"--version"}, "", 1, "broken\n");
  auto gl = NewHybridAdapter(models::PlatformGitLab, "gitlab.com", "", "t", "");
  ASSERT_TRUE(gl);
  EXPECT_TRUE(std::dynamic_pointer_cast<gitlab::Adapter>(*gl));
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

namespace kov::adapter {
namespace {

// tea's stored logins, as `tea logins list -o yaml` prints them: the
// default one is another server's, and the host has two accounts.
constexpr const char* kTeaLogins = R"(- name: public
  url: https://gitea.com
  token: tok-public
  default: true
- name: work-alice
  url: https://gitea.example.com
  token: tok-alice
- name: work-bob
  url: https://gitea.example.com/
  token: tok-bob
- name: other-port
  url: https://gitea.example.com:8443
  token: tok-port
)";

// The application object hands the adapter factory nativeauth's tea-login
// lookup (nativeauth::TeaLoginForAccount); these tests pass it themselves.

TEST(AdapterFactory, TeaRunsOnlyAsTheSelectedAccountsLogin) {
  testing::TempEnv env;
  testing::FakeTool tea(env, "tea");
  tea.on({"--version"}, "tea version Version: 0.9.2\tgolang: 1.21.5\n");
  tea.on({"logins", "list"}, kTeaLogins);
  struct Case {
    models::PlatformType kind;
    std::string host, token;
    std::string wantLogin;  // "": no wrapper, REST alone
  };
  const Case cases[] = {
      {models::PlatformGitea, "gitea.example.com", "tok-bob", "work-bob"},
      {models::PlatformGitea, "gitea.example.com", "tok-alice", "work-alice"},
      {models::PlatformForgejo, "gitea.example.com", "tok-alice", "work-alice"},
      {models::PlatformGitea, "gitea.example.com:8443", "tok-port", "other-port"},
      // A token tea does not hold: not tea's default login, not the host's
      // first login.
      {models::PlatformGitea, "gitea.example.com", "tok-kov-only", ""},
      // Another host's login with the same token is not taken.
      {models::PlatformGitea, "gitea.example.com", "tok-public", ""},
      {models::PlatformGitea, "gitea.example.com", "tok-port", ""},
      {models::PlatformGitea, "gitea.example.com", "", ""},
  };
  for (const auto& c : cases) {
    auto w = FindCLIWrapper(c.kind, c.host, c.token, "alice", &nativeauth::TeaLoginForAccount);
    if (c.wantLogin.empty()) {
      EXPECT_FALSE(w) << c.host << " " << c.token;
      continue;
    }
    auto gw = std::dynamic_pointer_cast<cliwrapper::GiteaWrapper>(w);
    ASSERT_TRUE(gw) << c.host << " " << c.token;
    EXPECT_EQ(gw->login(), c.wantLogin);
  }
}

TEST(AdapterFactory, AProgramCalledTeaThatIsNotTheGiteaClientIsNeverAskedForLogins) {
  testing::TempEnv env;
  testing::FakeTool editor(env, "tea");
  editor.on({"--version"}, "Tea 45.0.0\n");
  editor.on({"logins", "list"}, kTeaLogins);
  EXPECT_FALSE(FindCLIWrapper(models::PlatformGitea, "gitea.example.com", "tok-alice", "", &nativeauth::TeaLoginForAccount));
  for (const auto& c : editor.calls()) EXPECT_EQ(c.args, (std::vector<std::string>{"--version"}));
}

TEST(AdapterFactory, GitLabIsWrappedWhenGlabAnswers) {
  testing::TempEnv env;
  testing::FakeTool glab(env, "glab");
  glab.on({"--version"}, "glab version 1.36.0\n");
  glab.recordEnv({"GITLAB_HOST", "GITLAB_TOKEN"});
  auto a = NewHybridAdapter(models::PlatformGitLab, "gitlab.example.com", "", "glpat-x", "jdoe");
  ASSERT_TRUE(a) << a.err().what();
  auto h = std::dynamic_pointer_cast<hybrid::HybridAdapter>(*a);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->CLIEnabled());
  EXPECT_EQ(h->Type(), models::PlatformGitLab);
  EXPECT_TRUE(std::dynamic_pointer_cast<gitlab::Adapter>(h->restAdapter()));
  auto gw = std::dynamic_pointer_cast<cliwrapper::GitLabWrapper>(h->wrapper());
  ASSERT_TRUE(gw);
  EXPECT_EQ(gw->host(), "gitlab.example.com");
}

}  // namespace
}  // namespace kov::adapter

namespace kov::adapter {
namespace {

TEST(AdapterFactory, GiteaAndForgejoAreWrappedOnlyWithTheAccountsTeaLogin) {
  testing::TempEnv env;
  testing::FakeTool tea(env, "tea");
  tea.on({"--version"}, "tea version Version: 0.9.2\tgolang: 1.21.5\n");
  tea.on({"logins", "list"}, kTeaLogins);
  for (const auto& kind : {models::PlatformGitea, models::PlatformForgejo}) {
    auto a = NewHybridAdapter(kind, "gitea.example.com", "", "tok-alice", "alice", &nativeauth::TeaLoginForAccount);
    ASSERT_TRUE(a) << a.err().what();
    auto h = std::dynamic_pointer_cast<hybrid::HybridAdapter>(*a);
    ASSERT_TRUE(h) << kind.str();
    EXPECT_TRUE(h->CLIEnabled());
    EXPECT_EQ(h->Type(), kind);
    auto gw = std::dynamic_pointer_cast<cliwrapper::GiteaWrapper>(h->wrapper());
    ASSERT_TRUE(gw);
    EXPECT_EQ(gw->login(), "work-alice");

    // A token tea does not hold: the REST adapter alone.
    auto rest = NewHybridAdapter(kind, "gitea.example.com", "", "tok-kov-only", "alice", &nativeauth::TeaLoginForAccount);
    ASSERT_TRUE(rest) << rest.err().what();
    EXPECT_FALSE(std::dynamic_pointer_cast<hybrid::HybridAdapter>(*rest)) << kind.str();
    EXPECT_EQ((*rest)->Type(), kind);
  }
}

}  // namespace
}  // namespace kov::adapter
