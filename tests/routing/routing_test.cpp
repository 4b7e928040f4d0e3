#include <gtest/gtest.h>

#include "authstore/auth_config.hpp"
#include "routing/routing.hpp"
#include "core/base64.hpp"
#include "support/fake_server.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::routing {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::FakeTool;
using testing::TempEnv;

std::string route(const authstore::AuthConfig* auth, const config::Config* cfg, const std::string& host) {
  return ResolvePlatformForHostDeterministic(auth, cfg, host).str();
}

TEST(Routing, SourcesInOrder) {
  TempEnv env;
  auto auth = authstore::NewAuthConfig();
  config::Config cfg = config::DefaultConfig();
  const std::string host = "code.example.com";

  EXPECT_EQ(route(auth.get(), &cfg, host), "unknown");
  env.writeFile("home/.config/glab-cli/config.yml", "hosts:\n    code.example.com:\n        token: x\n");
  EXPECT_EQ(route(auth.get(), &cfg, host), "gitlab");
  env.set("GH_HOST", host);
  EXPECT_EQ(route(auth.get(), &cfg, host), "github");  // gh's hosts come before glab's
  cfg.Platforms.push_back({"https://code.example.com/", "gitea", "", ""});
  EXPECT_EQ(route(auth.get(), &cfg, host), "gitea");
  auth->SetToken(host, "token-123456", "alice", "forgejo");
  EXPECT_EQ(route(auth.get(), &cfg, "https://code.example.com/owner/repo"), "forgejo");
  // Nothing is consulted without the store and the configuration.
  EXPECT_EQ(route(nullptr, nullptr, host), "github");
  // A configured entry without a type does not decide.
  config::Config untyped = config::DefaultConfig();
  untyped.Platforms.push_back({host, "", "", ""});
  env.set("GH_HOST", std::nullopt);
  EXPECT_EQ(route(nullptr, &untyped, host), "gitlab");
  EXPECT_EQ(route(auth.get(), &cfg, "   "), "unknown");
}

TEST(Routing, BitbucketVariablesAndNameHeuristic) {
  TempEnv env;
  env.set("BITBUCKET_TOKEN_HOST_" + core::Base64URLEncode("scm.example.net"), "t");
  EXPECT_EQ(route(nullptr, nullptr, "scm.example.net"), "bitbucket");

  const std::pair<std::string, std::string> cases[] = {
      {"github.com", "github"},       {"gitlab.com", "gitlab"},       {"gitea.com", "gitea"},
      {"codeberg.org", "forgejo"},    {"bitbucket.org", "bitbucket"}, {"GitLab.Corp.example", "gitlab"},
      {"gitlab-github.example", "gitlab"}, {"ghe.github.example", "github"}, {"my-gitea:3000", "gitea"},
      {"forgejo.example", "forgejo"}, {"codeberg.test", "forgejo"},   {"BitBucket.internal", "bitbucket"},
      {"git.example.com", "unknown"}, {"", "unknown"},
  };
  for (const auto& [host, want] : cases) EXPECT_EQ(route(nullptr, nullptr, host), want) << host;
}

TEST(Routing, TeaHostsAreProbedOnlyByTheFullRouting) {
  TempEnv env;
  FakeServer srv;
  srv.on("GET", "/api/v1/version").json(200, {{"version", "7.0.5+gitea-1.21.0"}}, {{"Server", "Forgejo"}});
  testing::DefaultClientGuard client(std::make_shared<testing::RedirectingClient>(
      std::vector<std::pair<std::string, std::string>>{{"https://" + srv.hostPort() + "/", srv.url() + "/"}}));
  FakeTool tea(env, "tea");
  tea.on({"--version"}, "tea version Version: 0.9.2\n");
  tea.on({"logins", "list"}, "- name: self\n  url: https://" + srv.hostPort() + "\n  token: t\n");

  EXPECT_EQ(route(nullptr, nullptr, srv.hostPort()), "unknown");
  EXPECT_EQ(ResolvePlatformForHost(nullptr, nullptr, srv.hostPort()).str(), "forgejo");
  // Not a tea host: no request.
  EXPECT_EQ(ResolvePlatformForHost(nullptr, nullptr, "other.example:1").str(), "unknown");
  // Decided locally: neither tea nor the server is asked.
  auto calls = tea.calls().size();
  EXPECT_EQ(ResolvePlatformForHost(nullptr, nullptr, "gitlab.example").str(), "gitlab");
  EXPECT_EQ(tea.calls().size(), calls);
  EXPECT_EQ(srv.requests().size(), 1u);
}

TEST(InferTeaPlatform, MarksOfForgejo) {
  TempEnv env;
  FakeServer srv;
  auto& stub = srv.on("GET", "/api/v1/version");
  testing::DefaultClientGuard client(std::make_shared<testing::RedirectingClient>(
      std::vector<std::pair<std::string, std::string>>{{"https://" + srv.hostPort() + "/", srv.url() + "/"}}));
  struct Case {
    testing::Reply reply;
    std::string want;
  };
  const Case cases[] = {
      {{.status = 200, .body = R"({"version":"1.21.4"})"}, "gitea"},
      // Only the word counts, in the Server and X-Forgejo-Version values or the body.
      {{.status = 200, .body = R"({"version":"1.21.4"})", .headers = {{"X-Forgejo-Version", "7.0.5"}}}, "gitea"},
      {{.status = 200, .body = R"({"version":"1.21.4"})", .headers = {{"X-Forgejo-Version", "Forgejo 7"}}}, "forgejo"},
      {{.status = 200, .body = R"({"version":"7.0.5+forgejo"})"}, "forgejo"},
      {{.status = 404, .body = "", .headers = {{"Server", "FORGEJO"}}}, "forgejo"},  // the status is not examined
      {{.status = 500, .body = "oops"}, "gitea"},
  };
  for (const auto& c : cases) {
    stub.sequence({c.reply});
    EXPECT_EQ(InferTeaPlatform(srv.hostPort()).str(), c.want) << c.reply.body;
  }
  auto reqs = srv.requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
  // By name, without a request.
  EXPECT_EQ(InferTeaPlatform("codeberg.org").str(), "forgejo");
  EXPECT_EQ(InferTeaPlatform("git.Forgejo.example").str(), "forgejo");
  EXPECT_EQ(InferTeaPlatform("").str(), "unknown");
  EXPECT_EQ(srv.requests().size(), reqs.size());
}

TEST(InferTeaPlatform, UnansweredAfterTwoSecondsIsGitea) {
  TempEnv env;
  FakeServer srv;
  srv.on("GET", "/api/v1/version").reply(200, "forgejo").delay(10s);
  testing::DefaultClientGuard client(std::make_shared<testing::RedirectingClient>(
      std::vector<std::pair<std::string, std::string>>{{"https://" + srv.hostPort() + "/", srv.url() + "/"}}));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(InferTeaPlatform(srv.hostPort()).str(), "gitea");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 8s);
}

TEST(APIBaseURL, ByPlatformAndConfiguration) {
  config::Config cfg = config::DefaultConfig();
  cfg.Platforms.push_back({"git.corp.example", "gitlab", "https://git.corp.example/custom/api//", ""});
  struct Case {
    const config::Config* cfg;
    std::string platform, host, want;
  };
  const Case cases[] = {
      {nullptr, "github", "", "https://api.github.com"},
      {nullptr, "github", "github.com", "https://api.github.com"},
      {nullptr, "github", "https://ghe.example.com/org/repo", "https://ghe.example.com/api/v3"},
      {nullptr, "gitlab", "", "https://gitlab.com/api/v4"},
      {nullptr, "gitlab", "gitlab.example:8443", "https://gitlab.example:8443/api/v4"},
      {nullptr, "gitea", "", "https://gitea.com/api/v1"},
      {nullptr, "gitea", "gitea.example", "https://gitea.example/api/v1"},
      {nullptr, "forgejo", "", "https://codeberg.org/api/v1"},
      {nullptr, "forgejo", "forge.example", "https://forge.example/api/v1"},
      {nullptr, "bitbucket", "", "https://api.bitbucket.org/2.0"},
      {nullptr, "bitbucket", "bitbucket.org", "https://api.bitbucket.org/2.0"},
      {nullptr, "bitbucket", "bb.example", "https://bb.example/2.0"},
      {nullptr, "unknown", "github.com", ""},
      {&cfg, "github", "git.corp.example", "https://git.corp.example/custom/api"},
      {&cfg, "gitlab", "https://git.corp.example/", "https://git.corp.example/custom/api"},
      {&cfg, "gitlab", "other.example", "https://other.example/api/v4"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveAPIBaseURL(c.cfg, c.platform, c.host), c.want) << c.platform << " " << c.host;
}

}  // namespace
}  // namespace kov::routing
