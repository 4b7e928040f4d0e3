/*
 * Tests ExchangePasswordForToken. For gitea and forgejo it trades a user name and password for an
 * access token by POSTing to /api/v1/users/<user>/tokens with Basic authentication. For other
 * platforms it returns "user:password" without any request. FlowSeams points the deps' endpoint at
 * a FakeServer and records which hosts the endpoint was asked for. TempEnv isolates config.yaml,
 * so a test's api_url entry decides where the request goes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "authflow/authflow.hpp"
#include "core/base64.hpp"
#include "http/http.hpp"
#include "seams.hpp"
#include "support/fake_server.hpp"
#include "support/temp_env.hpp"

namespace kov::authflow {
namespace {

using kov::testing::FakeServer;
using kov::testing::TempEnv;
using testing::FlowSeams;

TEST(ForgeToken, CreatesAnAccessTokenWithBasicAuthentication) {
  TempEnv env;
  FakeServer srv;
  FlowSeams seams(srv);
  // "a b/c" must arrive escaped as a single path segment. The sha1 field of the 201 reply becomes
  // the token.
  srv.on("POST", "/api/v1/users/a%20b%2Fc/tokens").json(201, {{"id", 7}, {"name", "kov"}, {"sha1", "tok-40hex"}});

  // The host is given as a URL with a path, but only its host:port, git.example.com:3000, is
  // handed to the endpoint seam.
  auto token = ExchangePasswordForToken("forgejo", "https://git.example.com:3000/owner/repo", "a b/c", "p:w", seams.deps);
  ASSERT_TRUE(token) << token.err().what();
  EXPECT_EQ(*token, "tok-40hex");
  EXPECT_EQ(seams.hosts, std::vector<std::string>{"git.example.com:3000"});

  auto req = srv.requests().at(0);
  // The user name is one escaped path segment, and as it is in the
  // credentials.
  EXPECT_EQ(req.header("Authorization"), "Basic " + core::Base64Encode("a b/c:p:w"));
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.header("User-Agent"), "kov");
  // The token is named "kov-" plus a UTC timestamp such as 20240101T120000Z, and is requested with
  // the single scope "all".
  EXPECT_TRUE(std::regex_match(req.body, std::regex(R"(\{"name":"kov-\d{8}T\d{6}Z","scopes":\["all"\]\})")))
      << req.body;
}

TEST(ForgeToken, EmptyHostMeansThePublicGiteaInstance) {
  TempEnv env;
  FakeServer srv;
  FlowSeams seams(srv);
  srv.on("POST", "/api/v1/users/alice/tokens").json(201, {{"sha1", "t"}});
  // A host that is only whitespace counts as empty, and the public gitea.com instance is used.
  EXPECT_EQ(*ExchangePasswordForToken("gitea", " ", "alice", "pw", seams.deps), "t");
  EXPECT_EQ(seams.hosts, std::vector<std::string>{"gitea.com"});
}

TEST(ForgeToken, Failures) {
  struct Case {
    int status;
    std::string body, text;
  };
  // Failure rules. An error status whose JSON carries a non-empty message uses that message as the
  // error text. Any other error status gives "token endpoint returned <code> <reason>". A success
  // status with no sha1 (an empty object, an empty body or non-JSON) gives "empty token". StatusOf
  // reports the code only for statuses of 300 and above, and 0 otherwise.
  const std::vector<Case> cases = {
      {401, R"({"message":"user's password is invalid [name: alice]"})", "user's password is invalid [name: alice]"},
      {403, "", "token endpoint returned 403 Forbidden"},
      {500, "<html>oops</html>", "token endpoint returned 500 Internal Server Error"},
      {422, R"({"message":""})", "token endpoint returned 422 Unprocessable Entity"},
      {201, "{}", "token endpoint returned empty token"},
      {201, "", "token endpoint returned empty token"},
      {200, "not json", "token endpoint returned empty token"},
  };
  for (const auto& c : cases) {
    TempEnv env;
    FakeServer srv;
    FlowSeams seams(srv);
    srv.on("POST", "/api/v1/users/alice/tokens").reply(c.status, c.body);
    auto token = ExchangePasswordForToken("gitea", "gitea.example.com", "alice", "pw", seams.deps);
    ASSERT_FALSE(token) << c.status << " " << c.body;
    EXPECT_EQ(token.err().what(), c.text);
    EXPECT_EQ(http::StatusOf(token.err()), c.status >= 300 ? c.status : 0);
  }
}

// A host whose platform entry names an api_url gets its token made there,
// where its adapter sends every request (with or without the "/api/v1"),
// never at the host's own address.
TEST(ForgeToken, TheHostsConfiguredAPIAddressIsUsed) {
  FakeServer decoy;  // the host's own address: nothing may reach it
  // The seams aim at the decoy, so any request that ignored the configured api_url would land
  // there.
  FlowSeams seams(decoy);
  // All four forms of api_url, with or without /api/v1 and with or without a trailing slash, must
  // reach the same /api/v1/users/alice/tokens path on api.
  for (const std::string suffix : {"/api/v1", "/api/v1/", "", "/"}) {
    SCOPED_TRACE(suffix);
    TempEnv env;
    FakeServer api;
    env.writeFile("config/config.yaml", "platforms:\n  - host: git.example.com:3000\n    type: forgejo\n    api_url: " +
                                            api.url() + suffix + "\n");
    api.on("POST", "/api/v1/users/alice/tokens").json(201, {{"sha1", "tok-from-api"}});
    auto token = ExchangePasswordForToken("forgejo", "git.example.com:3000", "alice", "pw", seams.deps);
    ASSERT_TRUE(token) << token.err().what();
    EXPECT_EQ(*token, "tok-from-api");
    EXPECT_EQ(api.requests().at(0).header("Authorization"), "Basic " + core::Base64Encode("alice:pw"));
  }
  // The endpoint seam is never asked for a host, because the configured api_url takes precedence.
  EXPECT_TRUE(seams.hosts.empty());
  EXPECT_TRUE(decoy.requests().empty());
}

TEST(ForgeToken, UnreachableServer) {
  TempEnv env;
  std::string url;
  {
    FakeServer srv;
    url = srv.url();
  }
  Deps deps;
  deps.EndpointBase = [&](const std::string&) { return url; };
  auto token = ExchangePasswordForToken("gitea", "gitea.example.com", "alice", "pw", deps);
  ASSERT_FALSE(token);
  // The error starts with the method and full URL (Post "<url>...": ), and the password must not
  // appear anywhere in it.
  EXPECT_EQ(token.err().what().rfind("Post \"" + url + "/api/v1/users/alice/tokens\": ", 0), 0u) << token.err().what();
  EXPECT_EQ(token.err().what().find("pw"), std::string::npos);
}

TEST(ForgeToken, OtherPlatformsKeepUserAndPassword) {
  TempEnv env;
  FakeServer srv;  // nothing may reach it
  FlowSeams seams(srv);
  // bitbucket and github get user:password back unchanged, and no endpoint is asked for.
  EXPECT_EQ(*ExchangePasswordForToken("bitbucket", "bitbucket.org", "alice", "app-pw", seams.deps), "alice:app-pw");
  EXPECT_EQ(*ExchangePasswordForToken("github", "github.com", "alice", "pw", seams.deps), "alice:pw");
  EXPECT_TRUE(seams.hosts.empty());
}

}  // namespace
}  // namespace kov::authflow
