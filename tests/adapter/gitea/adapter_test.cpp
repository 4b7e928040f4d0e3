// The Gitea adapter's construction, credentials, capabilities,
// authentication and users, for both flavours.
#include <gtest/gtest.h>

#include "adapter/gitea/adapter.hpp"
#include "core/base64.hpp"
#include "fixture.hpp"
#include "models/errors.hpp"
#include "support/fake_server.hpp"

namespace kov::adapter::gitea {
namespace {

TEST(GiteaNew, BaseURLAndHost) {
  struct Case {
    Flavour flavour;
    std::string host, base, wantHost, wantBase;
  };
  const Case cases[] = {
      {Flavour::Gitea, "", "", "https://gitea.com", "https://gitea.com"},
      {Flavour::Forgejo, "", "", "https://codeberg.org", "https://codeberg.org"},
      {Flavour::Gitea, "git.example.org", "", "git.example.org", "https://git.example.org"},
      {Flavour::Gitea, "h", "git.example.org/api/v1/", "h", "https://git.example.org"},
      {Flavour::Gitea, "h", "http://10.0.0.1:3000/", "h", "http://10.0.0.1:3000"},
      {Flavour::Gitea, "h", "https://x.example/gitea/api/v1", "h", "https://x.example/gitea"},
      {Flavour::Forgejo, "h", "https://x.example/api/v1/api/v1", "h", "https://x.example/api/v1"},
  };
  for (const auto& c : cases) {
    auto a = c.flavour == Flavour::Forgejo ? NewForgejo(c.host, c.base, "t") : New(c.host, c.base, "t");
    ASSERT_TRUE(a) << c.base;
    EXPECT_EQ((*a)->Host(), c.wantHost) << c.host << " " << c.base;
    EXPECT_EQ((*a)->apiBaseURL(), c.wantBase) << c.host << " " << c.base;
    EXPECT_EQ((*a)->client().BaseURL().String(), c.wantBase + "/api/v1/") << c.base;
  }
  // An unparsable base fails construction, and the message names the flavour's client and the base
  // as given.
  auto bad = New("h", "https://[::1", "t");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::string(bad.err().what()).starts_with("failed to create gitea client for https://[::1: "))
      << bad.err().what();
  auto badF = NewForgejo("h", "https://[::1", "t");
  ASSERT_FALSE(badF);
  EXPECT_TRUE(std::string(badF.err().what()).starts_with("failed to create forgejo client for "));
}

// A bare token gets the "token " scheme, and one already prefixed is kept as is. A value with a
// colon but no space becomes Basic auth with the whole string encoded, so "alice:pa:ss" keeps both
// colons. "token with:colon" stays a token. An empty token sends no header. token() always returns
// the string as passed.
TEST(GiteaNew, CredentialForms) {
  struct Case {
    std::string token, header;  // header empty: none sent
  };
  const Case cases[] = {
      {"abc123", "token abc123"},
      {"token abc123", "token abc123"},
      {"alice:pa:ss", "Basic " + core::Base64Encode("alice:pa:ss")},
      {"token with:colon", "token with:colon"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // A new server for each case makes requests().at(0) the request of this case alone.
    testing::FakeServer srv;
    srv.on("GET", "/api/v1/user").json(200, {{"id", 1}, {"login", "alice"}});
    auto a = New("h", srv.url(), c.token);
    ASSERT_TRUE(a);
    ASSERT_TRUE((*a)->User()->Me(core::Context())) << c.token;
    auto req = srv.requests().at(0);
    EXPECT_EQ(req.header("Authorization"), c.header) << c.token;
    EXPECT_EQ(req.hasHeader("Authorization"), !c.header.empty()) << c.token;
    EXPECT_EQ((*a)->token(), c.token);
  }
}

// Both flavours share every capability except CI, which only Gitea reports. Gists, boards and CI
// cancel or retry are off for both.
TEST(GiteaAdapter, Capabilities) {
  auto g = New("h", "", "t");
  auto f = NewForgejo("h", "", "t");
  ASSERT_TRUE(g && f);
  auto gc = (*g)->Capabilities();
  auto fc = (*f)->Capabilities();
  for (const auto& c : {gc, fc}) {
    EXPECT_TRUE(c.PR && c.Issue && c.Repo && c.Release && c.Label && c.Auth && c.User && c.Org && c.SSHKey);
    EXPECT_TRUE(c.Draft && c.Review && c.Fork);
    EXPECT_FALSE(c.Gist || c.Board || c.CICancel || c.CIRetry);
  }
  EXPECT_TRUE(gc.CI);
  EXPECT_FALSE(fc.CI);
  EXPECT_EQ((*g)->Type(), models::PlatformGitea);
  EXPECT_EQ((*f)->Type(), models::PlatformForgejo);
}

// The suite runs once against a fake Gitea and once against a fake Forgejo, with the adapter of
// the matching flavour.
class GiteaAuth : public GiteaService {};
KOV_GITEA_KINDS(GiteaAuth);

// Status makes one GET /user and reports a single active entry. Its Host is the host given to the
// constructor ("git.example.org"), not the fake server's address.
TEST_P(GiteaAuth, StatusAsksTheServer) {
  auto st = a->Auth()->Status(ctx);
  ASSERT_TRUE(st) << st.err().what();
  ASSERT_EQ(st->size(), 1u);
  EXPECT_EQ((*st)[0].User, "alice");
  EXPECT_EQ((*st)[0].Host, "git.example.org");
  EXPECT_EQ((*st)[0].Platform, kind());
  EXPECT_TRUE((*st)[0].Active);
  EXPECT_EQ(lines(), std::vector<std::string>{"GET /user"});

  // A refused credential is the server's answer, with its status, and no entry.
  auto other = forgejo() ? NewForgejo("h", fake.baseURL(), "wrong") : New("h", fake.baseURL(), "wrong");
  ASSERT_TRUE(other);
  // A wrong token makes Status fail, and the 401 from the server stays readable from the error
  // through http::StatusOf.
  fake.expectRefusals();
  auto refused = (*other)->Auth()->Status(ctx);
  ASSERT_FALSE(refused);
  EXPECT_EQ(http::StatusOf(refused.err()), 401);
}

// Get with an empty login means the signed-in user and asks GET /user, not /users/. Login only
// returns no error here. Token returns the token the adapter was built with ("tok"). Together,
// Login and Token add the one final GET /user.
TEST_P(GiteaAuth, UsersAndLogin) {
  fake.addUser({.login = "bert", .fullName = "Bert B", .email = "b@example.org"});
  auto me = a->User()->Me(ctx);
  ASSERT_TRUE(me);
  EXPECT_EQ(me->Login, "alice");
  auto empty = a->User()->Get(ctx, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Login, "alice");
  auto bert = a->User()->Get(ctx, "bert");
  ASSERT_TRUE(bert);
  EXPECT_EQ(bert->Name, "Bert B");
  EXPECT_FALSE(a->Auth()->Login(ctx, "ignored", "ignored"));
  EXPECT_EQ(*a->Auth()->Token(ctx, "x"), "tok");
  EXPECT_EQ(lines(), (std::vector<std::string>{"GET /user", "GET /user", "GET /users/bert", "GET /user"}));
}

// Every gist and board call fails with ErrNotSupported naming this platform, and count() of zero
// shows that none of them reached the server.
TEST_P(GiteaAuth, GistsAndBoardsAreNotSupported) {
  std::string name = forgejo() ? "Forgejo" : "Gitea";
  const core::Error errs[] = {
      a->Gist()->List(ctx, {}).err(),       a->Gist()->Get(ctx, "1").err(), a->Gist()->Create(ctx, {}).err(),
      a->Gist()->Delete(ctx, "1"),           a->Board()->List(ctx, "o", "r", {}).err(),
      a->Board()->AddIssue(ctx, "o", "r", "b", 1),
  };
  for (const auto& err : errs) {
    auto ns = core::As<models::ErrNotSupported>(err);
    ASSERT_TRUE(ns) << (err ? err.what() : "no error");
    EXPECT_EQ(ns->Platform, kind());
  }
  EXPECT_EQ(std::string(errs[0].what()), name + " does not support Gist (GitEntries)");
  EXPECT_EQ(count(), 0u);
}

}  // namespace
}  // namespace kov::adapter::gitea

namespace kov::adapter::gitea {
namespace {

// CheckResponse prefers the JSON "message" field. Without one it uses the status line, followed by
// ": " and the body with its trailing newline removed ("oops\n" gives "500 Internal Server Error:
// oops"). A JSON body without a message is appended raw, and an empty body leaves the status line
// alone. Every error keeps its HTTP status.
TEST(GiteaErrors, TheServersMessageElseTheStatusLine) {
  struct Case {
    int status;
    std::string statusText, body, want;
  } cases[] = {
      {404, "404 Not Found", R"({"message":"The target couldn't be found.","url":"https://x/api/swagger"})",
       "The target couldn't be found."},
      {422, "422 Unprocessable Entity", R"({"message":"[Title]: Required","errors":["x"]})", "[Title]: Required"},
      {500, "500 Internal Server Error", "oops\n", "500 Internal Server Error: oops"},
      {502, "502 Bad Gateway", "", "502 Bad Gateway"},
      {403, "403 Forbidden", R"({"url":"u"})", "403 Forbidden: {\"url\":\"u\"}"},
  };
  for (const auto& c : cases) {
    http::Response resp;
    resp.status = c.status;
    resp.statusText = c.statusText;
    resp.body = c.body;
    auto err = CheckResponse("GET", "https://x/api/v1/user", resp);
    EXPECT_EQ(err.what(), c.want);
    EXPECT_EQ(http::StatusOf(err), c.status);
  }
}

}  // namespace
}  // namespace kov::adapter::gitea
