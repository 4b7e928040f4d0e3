/*
 * Tests how a platform is picked for a host. ResolvePlatformForHostDeterministic uses only local
 * sources: the stored tokens, the configuration, the hosts of gh, glab and tea, the Bitbucket
 * variables and words in the host name. ResolvePlatformForHost may also ask a tea host's version
 * endpoint, and ResolvePlatformForHostOrAsk calls a supplied question when nothing else decides.
 * ExternalCredentialPlatform and HostNamedForPlatform accept a host only when it is named outright
 * for a platform, and ResolveAPIBaseURL turns a platform and host into an API root. Each test sets
 * its variables and files through TempEnv; a RedirectingClient sends requests for the fake
 * server's https address to FakeServer, and FakeTool answers the tea commands.
 */
#include <gtest/gtest.h>

#include "authstore/auth_config.hpp"
#include "routing/routing.hpp"
#include "core/base64.hpp"
#include "nativeauth/nativeauth.hpp"
#include "support/fake_server.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::routing {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::FakeTool;
using testing::TempEnv;

// Decides by local sources only, never over the network, and returns the platform's name so cases
// compare against plain strings such as "gitlab" or "unknown".
std::string route(const authstore::AuthConfig* auth, const config::Config* cfg, const std::string& host) {
  return ResolvePlatformForHostDeterministic(auth, cfg, host).str();
}

// Each step adds a source that outranks the ones before it: nothing gives unknown, then the glab
// config file gives gitlab, GH_HOST gives github, a configured entry gives gitea, and a stored
// token with a recorded platform gives forgejo.
TEST(Routing, SourcesInOrder) {
  TempEnv env;
  auto auth = authstore::NewAuthConfig();
  config::Config cfg = config::DefaultConfig();
  const std::string host = "code.example.com";

  EXPECT_EQ(route(auth.get(), &cfg, host), "unknown");
  // The glab file sits under the temporary home that TempEnv provides, so routing reads it as
  // glab's own host list.
  env.writeFile("home/.config/glab-cli/config.yml", "hosts:\n    code.example.com:\n        token: x\n");
  EXPECT_EQ(route(auth.get(), &cfg, host), "gitlab");
  env.set("GH_HOST", host);
  EXPECT_EQ(route(auth.get(), &cfg, host), "github");  // gh's hosts come before glab's
  // The entry is written as a URL with a scheme and a trailing slash, yet it still matches the
  // bare host.
  cfg.Platforms.push_back({"https://code.example.com/", "gitea", "", ""});
  EXPECT_EQ(route(auth.get(), &cfg, host), "gitea");
  // The host is then given as a repository URL; only its host part is matched against the stored
  // token.
  auth->SetToken(host, "token-123456", "alice", "forgejo");
  // With neither store nor configuration, GH_HOST is still set from above, so gh's host list
  // decides.
  EXPECT_EQ(route(auth.get(), &cfg, "https://code.example.com/owner/repo"), "forgejo");
  // Nothing is consulted without the store and the configuration.
  EXPECT_EQ(route(nullptr, nullptr, host), "github");
  // A configured entry without a type does not decide.
  config::Config untyped = config::DefaultConfig();
  // The untyped entry is skipped, and with GH_HOST removed the glab file is the next source, so
  // the answer is gitlab.
  untyped.Platforms.push_back({host, "", "", ""});
  env.set("GH_HOST", std::nullopt);
  EXPECT_EQ(route(nullptr, &untyped, host), "gitlab");
  // A host of only blanks is treated as no host at all.
  EXPECT_EQ(route(auth.get(), &cfg, "   "), "unknown");
}

// The Bitbucket variable names its host by the base64url form of the name after the
// BITBUCKET_TOKEN_HOST_ prefix. With no other source, the host name's words decide.
TEST(Routing, BitbucketVariablesAndNameHeuristic) {
  TempEnv env;
  env.set("BITBUCKET_TOKEN_HOST_" + core::Base64URLEncode("scm.example.net"), "t");
  EXPECT_EQ(route(nullptr, nullptr, "scm.example.net"), "bitbucket");

  // The name match ignores letter case and keeps the port, as "my-gitea:3000" shows.
  // "gitlab-github.example" giving gitlab shows that gitlab is tried before github, and "codeberg"
  // counts as forgejo.
  const std::pair<std::string, std::string> cases[] = {
      {"github.com", "github"},       {"gitlab.com", "gitlab"},       {"gitea.com", "gitea"},
      {"codeberg.org", "forgejo"},    {"bitbucket.org", "bitbucket"}, {"GitLab.Corp.example", "gitlab"},
      {"gitlab-github.example", "gitlab"}, {"ghe.github.example", "github"}, {"my-gitea:3000", "gitea"},
      {"forgejo.example", "forgejo"}, {"codeberg.test", "forgejo"},   {"BitBucket.internal", "bitbucket"},
      {"git.example.com", "unknown"}, {"", "unknown"},
  };
  for (const auto& [host, want] : cases) EXPECT_EQ(route(nullptr, nullptr, host), want) << host;
}

// tea lists the fake server's host:port among its logins. Local routing cannot tell gitea from
// forgejo and says unknown; the full routing asks the server and reads the "Forgejo" Server
// header.
TEST(Routing, TeaHostsAreProbedOnlyByTheFullRouting) {
  TempEnv env;
  FakeServer srv;
  srv.on("GET", "/api/v1/version").json(200, {{"version", "7.0.5+gitea-1.21.0"}}, {{"Server", "Forgejo"}});
  // Requests to the fake server's https address are sent to its real URL, so the probe reaches the
  // stub without TLS.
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
  // A name that decides locally stops the routing before tea is run or the server is asked; the
  // single request counted is the earlier probe.
  EXPECT_EQ(ResolvePlatformForHost(nullptr, nullptr, "gitlab.example").str(), "gitlab");
  EXPECT_EQ(tea.calls().size(), calls);
  EXPECT_EQ(srv.requests().size(), 1u);
}

// The word "forgejo" is looked for, in any letter case, in the Server and X-Forgejo-Version values
// and in the body. Without it the answer is gitea, even for an error status or a version header
// holding only digits.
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
    // Each case replaces the stub's reply, so the next request gets exactly this one.
    stub.sequence({c.reply});
    EXPECT_EQ(InferTeaPlatform(srv.hostPort()).str(), c.want) << c.reply.body;
  }
  auto reqs = srv.requests();
  ASSERT_FALSE(reqs.empty());
  // The version probe goes out without credentials.
  EXPECT_FALSE(reqs[0].hasHeader("Authorization"));
  // By name, without a request.
  EXPECT_EQ(InferTeaPlatform("codeberg.org").str(), "forgejo");
  EXPECT_EQ(InferTeaPlatform("git.Forgejo.example").str(), "forgejo");
  EXPECT_EQ(InferTeaPlatform("").str(), "unknown");
  EXPECT_EQ(srv.requests().size(), reqs.size());
}

// The stub would answer forgejo after ten seconds, but the inference stops waiting after about two
// and falls back to gitea. The bounds allow for scheduling slack without waiting for the full
// delay.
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

// The question runs only when nothing decides. "gitlab.corp.example" is settled by its name and
// the counter stays at 0, while "git.example.com" has no source and asks once.
TEST(Routing, AsksOnlyWhenNothingKnowsTheHost) {
  TempEnv env;
  int asked = 0;
  auto ask = [&]() -> core::Result<models::PlatformType> {
    asked++;
    return models::PlatformGitea;
  };
  EXPECT_EQ(*ResolvePlatformForHostOrAsk(nullptr, nullptr, "gitlab.corp.example", ask), models::PlatformGitLab);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(*ResolvePlatformForHostOrAsk(nullptr, nullptr, "git.example.com", ask), models::PlatformGitea);
  EXPECT_EQ(asked, 1);
  // An error from the question is passed on unchanged instead of becoming unknown.
  auto refused = ResolvePlatformForHostOrAsk(nullptr, nullptr, "git.example.com",
                                             []() -> core::Result<models::PlatformType> { return core::NewError("cancelled"); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.err().what(), std::string("cancelled"));
}

// The hosts each tool knows, handed to routing instead of read from the
// tools' files.
struct ToolHosts {
  // The host lists handed back for each source; lookup() reads these fields when the returned
  // function is called, so a list changed later is still seen.
  std::vector<std::string> gh, glab, tea;
  std::function<core::Result<std::vector<std::string>>(platform::HostSource)> lookup() const {
    // The returned function keeps a pointer to this object, so the ToolHosts must outlive every
    // use of it.
    return [this](platform::HostSource source) -> core::Result<std::vector<std::string>> {
      switch (source) {
        case platform::HostSource::GHHosts:
          return gh;
        case platform::HostSource::GlabHosts:
          return glab;
        case platform::HostSource::TeaLogins:
          return tea;
        case platform::HostSource::BitbucketVariables:
          // The Bitbucket source still reads the real (temporary) environment, so the variables
          // the tests set take part.
          return nativeauth::GetBitbucketHostsFromEnv();
        case platform::HostSource::None:
          break;
      }
      return std::vector<std::string>{};
    };
  }
};

// External credentials are matched only to hosts that some source names outright. The cases show
// the rank: a recorded platform beats a configured one and beats a public name. A recorded
// platform outside the five is ignored, so the configured bitbucket entry decides for
// odd.corp.example.
TEST(Routing, ExternalCredentialsGoOnlyToNamedHosts) {
  TempEnv env;
  auto store = authstore::NewAuthConfig();
  store->SetToken("code.corp.example", "t1", "sam", "gitea");
  store->SetToken("github.stored.example", "t2", "sue", "");
  store->SetToken("plain.stored.example", "t3", "sue", "");
  store->SetToken("both.corp.example", "t4", "sue", "gitlab");  // recorded beats configured
  store->SetToken("odd.corp.example", "t5", "sue", "svn");       // not one of the five: ignored
  store->SetToken("github.com", "t6", "sue", "gitlab");          // recorded beats the public name
  config::Config cfg = config::DefaultConfig();
  cfg.Platforms.push_back({"ghe.corp.example", "github", "", ""});
  cfg.Platforms.push_back({"both.corp.example", "github", "", ""});
  cfg.Platforms.push_back({"odd.corp.example", "bitbucket", "", ""});
  cfg.Platforms.push_back({"untyped.corp.example", "", "", ""});
  ToolHosts tools{{"https://gh.tool.example/"}, {"gl.tool.example"}, {"forgejo.tool.example"}};
  env.set("BITBUCKET_TOKEN_HOST_" + core::Base64URLEncode("bb.corp.example"), "bb-host-token");
  // Without the HOST_ form, the variable's suffix names the host with dots as underscores in upper
  // case, here bb2.corp.example.
  env.set("BITBUCKET_TOKEN_BB2_CORP_EXAMPLE", "bb-host-token-2");
  env.set("BITBUCKET_TOKEN", "general");  // names no host
  const Sources sources{.auth = store.get(), .cfg = &cfg, .knownHosts = tools.lookup()};
  const std::pair<std::string, models::PlatformType> cases[] = {
      {"github.com", models::PlatformGitLab},
      {"gitlab.com", models::PlatformGitLab},
      {"gitea.com", models::PlatformGitea},
      {"codeberg.org", models::PlatformForgejo},
      {"https://bitbucket.org/team/repo", models::PlatformBitbucket},
      {"code.corp.example", models::PlatformGitea},
      {"both.corp.example", models::PlatformGitLab},
      {"odd.corp.example", models::PlatformBitbucket},
      {"ghe.corp.example", models::PlatformGitHub},
      {"gh.tool.example", models::PlatformGitHub},
      {"gl.tool.example", models::PlatformGitLab},
      {"forgejo.tool.example", models::PlatformForgejo},  // by its name: no request
      {"bb.corp.example", models::PlatformBitbucket},
      {"bb2.corp.example", models::PlatformBitbucket},
      // A stored host without a recorded platform: its name decides.
      {"github.stored.example", models::PlatformGitHub},
      {"plain.stored.example", models::PlatformUnknown},
      // Words in a name, or a configured entry without a type, are no naming.
      {"untyped.corp.example", models::PlatformUnknown},
      {"github.corp.example", models::PlatformUnknown},
      {"my-gitlab.example", models::PlatformUnknown},
      {"github.com:8443", models::PlatformUnknown},
      {"", models::PlatformUnknown},
  };
  // A platform word in a name counts only for a stored host with no recorded platform. Otherwise
  // only exact public names count, and "github.com:8443" fails because the port differs.
  for (const auto& [host, want] : cases) EXPECT_EQ(ExternalCredentialPlatform(sources, host), want) << host;
  // Without the store and the configuration only the tools and the public
  // names are left.
  EXPECT_EQ(ExternalCredentialPlatform({.knownHosts = tools.lookup()}, "code.corp.example"), models::PlatformUnknown);
  EXPECT_EQ(ExternalCredentialPlatform({.knownHosts = tools.lookup()}, "github.com"), models::PlatformGitHub);
}

// A tea host that its name does not settle is asked through the version endpoint. The reply
// carries no forgejo mark, so the answer is gitea after one request.
TEST(Routing, ExternalCredentialsOfATeaHostAskTheServer) {
  TempEnv env;
  FakeServer srv;
  srv.on("GET", "/api/v1/version").json(200, {{"version", "1.21.4"}});
  testing::DefaultClientGuard client(std::make_shared<testing::RedirectingClient>(
      std::vector<std::pair<std::string, std::string>>{{"https://" + srv.hostPort() + "/", srv.url() + "/"}}));
  ToolHosts tools{{}, {}, {srv.hostPort()}};
  EXPECT_EQ(ExternalCredentialPlatform({.knownHosts = tools.lookup()}, srv.hostPort()), models::PlatformGitea);
  EXPECT_EQ(srv.requests().size(), 1u);
  // gh's hosts come first: no request.
  tools.gh = {srv.hostPort()};
  // Once gh lists the same host, gh's source decides first and the request count stays at one.
  EXPECT_EQ(ExternalCredentialPlatform({.knownHosts = tools.lookup()}, srv.hostPort()), models::PlatformGitHub);
  EXPECT_EQ(srv.requests().size(), 1u);
}

// True only when a source names the host for the very platform asked. "github.example.evil" fails
// because a word in a name is not a naming. A stored host with no recorded platform counts for
// every platform, and a tea host counts for both gitea and forgejo.
TEST(Routing, HostNamedForOnePlatform) {
  TempEnv env;
  auto store = authstore::NewAuthConfig();
  store->SetToken("stored.corp", "t1", "u", "");
  store->SetToken("gl.stored.corp", "t2", "u", "gitlab");
  config::Config cfg = config::DefaultConfig();
  cfg.Platforms.push_back({"ghe.corp", "github", "", ""});
  ToolHosts tools{{"https://gh.tool.corp"}, {"gl.tool.corp"}, {"tea.tool.corp"}};
  env.set("BITBUCKET_TOKEN", "general");
  // The port's colon becomes an underscore as well, so this variable names bb.corp:8443 and no
  // other port of that host.
  env.set("BITBUCKET_TOKEN_BB_CORP_8443", "specific");
  const Sources sources{.auth = store.get(), .cfg = &cfg, .knownHosts = tools.lookup()};
  struct Case {
    std::string host;
    models::PlatformType platform;
    bool named;
  };
  const Case cases[] = {
      {"github.com", models::PlatformGitHub, true},
      {"https://github.com/o/r", models::PlatformGitHub, true},
      {"github.com", models::PlatformGitLab, false},
      {"github.example.evil", models::PlatformGitHub, false},
      {"ghe.corp", models::PlatformGitHub, true},
      {"ghe.corp", models::PlatformGitLab, false},
      // A stored host without a recorded platform is named for every one.
      {"stored.corp", models::PlatformGitHub, true},
      {"stored.corp", models::PlatformBitbucket, true},
      {"gl.stored.corp", models::PlatformGitLab, true},
      {"gl.stored.corp", models::PlatformGitHub, false},
      {"gh.tool.corp", models::PlatformGitHub, true},
      {"gl.tool.corp", models::PlatformGitHub, false},
      {"gl.tool.corp", models::PlatformGitLab, true},
      {"tea.tool.corp", models::PlatformGitea, true},
      {"tea.tool.corp", models::PlatformForgejo, true},
      {"bb.corp:8443", models::PlatformBitbucket, true},
      {"bb.other:8443", models::PlatformBitbucket, false},  // BITBUCKET_TOKEN names no host
      {"ghe.corp", models::PlatformType("svn"), false},
      {"", models::PlatformGitHub, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostNamedForPlatform(sources, c.host, c.platform), c.named) << c.host << " " << c.platform.str();
  }
}

// A host that gh's or glab's host variable names is named for that platform
// however the variable spells it: scheme and user information dropped,
// letter case and one trailing dot aside. The port and every other letter
// count.
TEST(Routing, HostVariablesNameTheirHostAsDNSReadsIt) {
  // Each case checks that HostNamedForPlatform, ExternalCredentialPlatform and routing agree, with
  // no store, configuration or tool lists, so only the variable can name the host.
  struct Case {
    std::string variable, value, host;
    models::PlatformType platform;
    bool named;
  };
  const Case cases[] = {
      {"GH_HOST", "code.example", "code.example", models::PlatformGitHub, true},
      {"GH_HOST", "Code.Example.", "code.example", models::PlatformGitHub, true},
      {"GH_HOST", "Code.Example.", "CODE.EXAMPLE.", models::PlatformGitHub, true},
      {"GH_HOST", "Code.Example.", "code.example:8443", models::PlatformGitHub, false},
      {"GH_HOST", "Code.Example.", "code.example.evil.test", models::PlatformGitHub, false},
      {"GH_HOST", "Code.Example.", "code.example", models::PlatformGitLab, false},
      {"GITLAB_HOST", "https://user@gl.corp.test", "gl.corp.test", models::PlatformGitLab, true},
      {"GITLAB_HOST", "https://user@gl.corp.test", "GL.Corp.Test", models::PlatformGitLab, true},
      {"GITLAB_HOST", "https://user@gl.corp.test", "gl.other.test", models::PlatformGitLab, false},
      {"GITLAB_HOST", "https://user@gl.corp.test:8443/", "gl.corp.test:8443", models::PlatformGitLab, true},
      {"GITLAB_HOST", "https://user@gl.corp.test:8443/", "gl.corp.test", models::PlatformGitLab, false},
      {"GL_HOST", "https://user:pw@GL.Corp.Test.", "gl.corp.test", models::PlatformGitLab, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable + "=" + c.value + " " + c.host);
    // A fresh TempEnv per case removes the previous case's variable before this one is set.
    TempEnv env;
    env.set(c.variable, c.value);
    EXPECT_EQ(HostNamedForPlatform({}, c.host, c.platform), c.named);
    EXPECT_EQ(ExternalCredentialPlatform({}, c.host) == c.platform, c.named);
    EXPECT_EQ(route(nullptr, nullptr, c.host) == c.platform.str(), c.named);
  }
}

// Without configuration each platform has its own API root: an empty host or the public host maps
// to the platform's public API. Other GitHub hosts get /api/v3 and drop any repository path,
// GitLab gets /api/v4 and keeps the port, Gitea and Forgejo get /api/v1, Bitbucket gets /2.0, and
// unknown gives an empty string.
TEST(APIBaseURL, ByPlatformAndConfiguration) {
  config::Config cfg = config::DefaultConfig();
  // The configured API URL ends in two slashes, which are trimmed. It is used for this host
  // whatever platform is passed, as the github case shows, and does not apply to other hosts.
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
