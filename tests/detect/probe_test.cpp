#include <gtest/gtest.h>

#include "detect/detect.hpp"
#include "support/fake_server.hpp"
#include "support/temp_env.hpp"

namespace kov::detect {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::TempEnv;

// Sends the probes' https://<host> requests to the fake server.
std::shared_ptr<testing::RedirectingClient> toServer(const FakeServer& srv, const std::string& host) {
  return std::make_shared<testing::RedirectingClient>(
      std::vector<std::pair<std::string, std::string>>{{"https://" + host + "/", srv.url() + "/"}});
}

TEST(Probe, VersionEndpointsInOrder) {
  struct Case {
    const char* name;
    std::function<void(FakeServer&)> stubs;
    std::string want;
  };
  const Case cases[] = {
      {"gitlab", [](FakeServer& s) { s.on("GET", "/api/v4/version").json(200, {{"version", "16.8.0"}}); }, "gitlab"},
      {"gitea",
       [](FakeServer& s) {
         s.on("GET", "/api/v4/version").reply(404, "not found");
         s.on("GET", "/api/v1/version").json(200, {{"version", "1.21.4"}}).times(2);
       },
       "gitea"},
      {"forgejo",
       [](FakeServer& s) {
         s.on("GET", "/api/v4/version").reply(404);
         s.on("GET", "/api/v1/version").json(200, {{"version", "7.0.5+gitea-1.21.0"}}, {{"Server", "Forgejo"}}).times(2);
       },
       "forgejo"},
      {"github",
       [](FakeServer& s) {
         s.on("GET", "/api/v4/version").reply(401, R"({"message":"401 Unauthorized"})");
         s.on("GET", "/api/v1/version").reply(404);
         s.on("GET", "/api/v3/zen").reply(200, "Keep it logically awesome.").contentType("text/plain");
       },
       "github"},
      {"nothing",
       [](FakeServer& s) {
         s.on("GET", "/api/v4/version").reply(404);
         s.on("GET", "/api/v1/version").reply(500);
         s.on("GET", "/api/v3/zen").reply(302, "", {{"Location", "/login"}});
         s.on("GET", "/login").reply(404, "<html>");  // redirects are followed
       },
       "unknown"},
  };
  for (const auto& c : cases) {
    TempEnv env;
    FakeServer srv;
    c.stubs(srv);
    testing::DefaultClientGuard guard(toServer(srv, srv.hostPort()));
    EXPECT_EQ(probeHostWithTimeout(srv.hostPort(), core::Second * 5).str(), c.want) << c.name;
    for (const auto& r : srv.requests()) {
      EXPECT_FALSE(r.hasHeader("Authorization")) << c.name;
      EXPECT_FALSE(r.hasHeader("PRIVATE-TOKEN")) << c.name;
    }
  }
}

TEST(Probe, NoAnswerWithinTheTimeOut) {
  TempEnv env;
  FakeServer srv;
  for (const char* path : {"/api/v4/version", "/api/v1/version", "/api/v3/zen"}) {
    srv.on("GET", path).reply(200, "late").delay(10s);
  }
  testing::DefaultClientGuard guard(toServer(srv, srv.hostPort()));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(probeHostWithTimeout(srv.hostPort(), core::Millisecond * 300).str(), "unknown");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 850ms);  // three requests, each given its whole limit
  EXPECT_LT(took, 8s);
}

TEST(Probe, UnreachableForgejoServiceHostIsAssumed) {
  TempEnv env;
  std::string dead;
  {
    FakeServer gone;
    dead = gone.url();
    gone.skipVerify();
  }
  // Every request to the public Forgejo service's name goes to a closed
  // local port instead of the network.
  testing::DefaultClientGuard guard(std::make_shared<testing::RedirectingClient>(
      std::vector<std::pair<std::string, std::string>>{{"https://codeberg.org:1/", dead + "/"},
                                                       {"https://git.example.test/", dead + "/"}}));
  EXPECT_EQ(probeHostWithTimeout("codeberg.org:1", core::Second * 2).str(), "forgejo");
  EXPECT_EQ(probeHostWithTimeout("git.example.test", core::Second * 2).str(), "unknown");
}

TEST(DetectPlatform, LocalRoutingBeforeTheProbe) {
  TempEnv env;
  std::vector<std::pair<std::string, core::Duration>> probed;
  HostProber probe = [&](const std::string& host, core::Duration limit) {
    probed.emplace_back(host, limit);
    return models::PlatformGitea;
  };
  config::Config cfg = config::DefaultConfig();
  cfg.Platforms.push_back({"code.example.com", "gitlab", "", ""});

  RemoteInfo remote{"origin", "code.example.com", "o", "r", "https://code.example.com/o/r", ""};
  EXPECT_EQ(DetectPlatformWithTimeout(remote, &cfg, core::Second * 5, probe).str(), "gitlab");
  EXPECT_TRUE(probed.empty());
  EXPECT_EQ(DetectPlatformFromHost("https://code.example.com/x", &cfg).str(), "gitlab");
  EXPECT_EQ(DetectPlatformFromHost("code.example.com", nullptr).str(), "unknown");

  EXPECT_EQ(DetectPlatformWithTimeout(remote, nullptr, core::Second * 5, probe).str(), "gitea");
  remote.Host = "my.github.example:8443";
  EXPECT_EQ(DetectPlatformWithTimeout(remote, nullptr, core::Second * 3, probe).str(), "github");
  ASSERT_EQ(probed.size(), 1u);
  EXPECT_EQ(probed[0].first, "code.example.com");
  EXPECT_EQ(probed[0].second, core::Second * 5);
}

}  // namespace
}  // namespace kov::detect
