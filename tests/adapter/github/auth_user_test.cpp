// The GitHub adapter's authentication and user services, and the user
// conversion.
#include <gtest/gtest.h>

#include "adapter/github/adapter.hpp"
#include "adapter/github/convert.hpp"
#include "adapter/github/services.hpp"
#include "support/fake_github.hpp"

namespace kov::adapter::github {
namespace {

using testing::FakeGitHub;

// One default-constructed context, passed as the first argument to every service call in these
// tests.
const core::Context ctx;

// The fake server recognises two tokens: ghp_good for octocat and ghp_hubot for hubot. Any other
// token, such as ghp_bad, is registered for no account and so stands for rejected credentials.
class GitHubAuth : public ::testing::Test {
 protected:
  void SetUp() override {
    // hubot has an empty name and e-mail address, so the user tests can check how blank profile
    // fields convert.
    gh.addUser({.login = "hubot", .name = "", .email = ""});
    gh.addToken("ghp_good", "octocat");
    gh.addToken("ghp_hubot", "hubot");
  }
  // Every adapter is built for host ghe.example.com but sends its requests to the fake's API
  // address. The EXPECT marks the test failed if New returns an error.
  std::shared_ptr<Adapter> adapter(const std::string& token) {
    auto a = New("ghe.example.com", gh.apiURL(), token);
    EXPECT_TRUE(a);
    return *a;
  }
  FakeGitHub gh;
};

// Login checks the token it is given by sending GET /user with that token as a bearer token. The
// host argument is not used for routing, since the request still reaches the fake. A false result
// means no error.
TEST_F(GitHubAuth, LoginChecksTheGivenTokenWithoutChangingTheAdapter) {
  auto a = adapter("ghp_good");
  auto auth = a->Auth();
  EXPECT_FALSE(auth->Login(ctx, "ignored.example.com", "ghp_hubot"));
  EXPECT_EQ(gh.requests().back().header("Authorization"), "Bearer ghp_hubot");
  EXPECT_EQ(gh.requests().back().path, "/user");

  // An unknown token brings back the server's 401, and the server's message appears in the error
  // text.
  auto err = auth->Login(ctx, "", "ghp_bad");
  EXPECT_EQ(http::StatusOf(err), 401);
  EXPECT_NE(err.what().find("Bad credentials"), std::string::npos);

  // The adapter keeps its own token.
  auto me = a->User()->Me(ctx);
  // Me still authenticates as octocat with ghp_good, which shows Login did not replace the
  // adapter's token.
  ASSERT_TRUE(me);
  EXPECT_EQ(me->Login, "octocat");
  EXPECT_EQ(gh.requests().back().header("Authorization"), "Bearer ghp_good");
  EXPECT_FALSE(auth->Logout(ctx, "github.com"));
}

// The single entry names the adapter's configured host, not the API address. Its Scopes is an
// empty list that is not nil, and the second check tests that distinction.
TEST_F(GitHubAuth, StatusReportsTheAuthenticatedAccount) {
  auto st = adapter("ghp_hubot")->Auth()->Status(ctx);
  ASSERT_TRUE(st) << st.err().what();
  ASSERT_EQ(st->size(), 1u);
  models::AuthEntry want;
  want.Host = "ghe.example.com";
  want.User = "hubot";
  want.Platform = models::PlatformGitHub;
  want.Active = true;
  want.Scopes = core::List<std::string>::Empty();
  EXPECT_EQ((*st)[0], want);
  EXPECT_FALSE((*st)[0].Scopes.IsNil());

  auto bad = adapter("ghp_bad")->Auth()->Status(ctx);
  ASSERT_FALSE(bad);
  EXPECT_EQ(http::StatusOf(bad.err()), 401);
}

// Token returns the adapter's own token whatever host it is asked about, even when the token is
// empty. It sends no request.
TEST_F(GitHubAuth, TokenIsTheAdaptersOwn) {
  EXPECT_EQ(*adapter("ghp_good")->Auth()->Token(ctx, "other.example.com"), "ghp_good");
  EXPECT_EQ(*adapter("")->Auth()->Token(ctx, ""), "");
  EXPECT_TRUE(gh.requests().empty());
}

TEST_F(GitHubAuth, GetUserConvertsTheAuthenticatedUser) {
  auto a = adapter("ghp_good");
  auto u = rest::authService(a).GetUser(ctx);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Login, "octocat");
  EXPECT_EQ(u->Email, "octocat@github.com");
}

TEST_F(GitHubAuth, UserMeAndGet) {
  auto users = adapter("ghp_good")->User();
  auto me = users->Me(ctx);
  ASSERT_TRUE(me) << me.err().what();
  models::User want;
  want.ID = 1;
  want.Login = "octocat";
  want.Name = "monalisa octocat";
  want.Email = "octocat@github.com";
  want.AvatarURL = "https://avatars.githubusercontent.com/u/1?v=4";
  want.URL = "https://github.com/octocat";
  EXPECT_EQ(*me, want);

  // An empty login makes Get fall back to /user, the authenticated account.
  auto self = users->Get(ctx, "");
  ASSERT_TRUE(self);
  EXPECT_EQ(self->Login, "octocat");
  EXPECT_EQ(gh.requests().back().path, "/user");

  // A user without display name or public e-mail address.
  auto hubot = users->Get(ctx, "hubot");
  ASSERT_TRUE(hubot);
  EXPECT_EQ(gh.requests().back().path, "/users/hubot");
  EXPECT_EQ(hubot->Login, "hubot");
  EXPECT_EQ(hubot->Name, "");
  EXPECT_EQ(hubot->Email, "");
  EXPECT_EQ(hubot->URL, "https://github.com/hubot");

  // A missing user fails with the HTTP status kept on the error, and the text gives the method,
  // the full URL and the status line.
  auto ghost = users->Get(ctx, "ghost");
  ASSERT_FALSE(ghost);
  EXPECT_EQ(http::StatusOf(ghost.err()), 404);
  EXPECT_EQ(ghost.err().what(), "GET " + gh.apiURL() + "/users/ghost: 404 Not Found []");

  // A login is one path segment, whatever it holds.
  gh.server().on("GET", "/api/v3/users/a%2Fb%3Fc").reply(404, R"({"message":"Not Found"})");
  EXPECT_FALSE(users->Get(ctx, "a/b?c"));
  EXPECT_EQ(gh.requests().back().rawPath, "/users/a%2Fb%3Fc");
}

// convertUser takes URL from html_url rather than the API url, maps site_admin to IsAdmin, and
// turns a JSON null name into an empty string. A null pointer gives a default User.
// ConvertGithubUserToUser rejects both a null pointer and a JSON null, and otherwise returns the
// same user as convertUser.
TEST(GitHubConvert, Users) {
  auto j = rest::Json::parse(R"({"login":"mona","id":7,"node_id":"x","avatar_url":"https://a/7",
    "url":"https://api.github.com/users/mona","html_url":"https://github.com/mona","type":"User",
    "site_admin":true,"name":null,"email":null})");
  auto u = convertUser(&j);
  EXPECT_EQ(u.ID, 7);
  EXPECT_EQ(u.URL, "https://github.com/mona");
  EXPECT_TRUE(u.IsAdmin);
  EXPECT_EQ(u.Name, "");
  EXPECT_EQ(convertUser(nullptr), models::User{});
  EXPECT_FALSE(ConvertGithubUserToUser(nullptr));
  rest::Json null = nullptr;
  EXPECT_FALSE(ConvertGithubUserToUser(&null));
  EXPECT_EQ(*ConvertGithubUserToUser(&j), u);
}

}  // namespace
}  // namespace kov::adapter::github
