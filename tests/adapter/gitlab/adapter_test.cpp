// The GitLab adapter's construction, client, authentication and users.
#include <gtest/gtest.h>

#include "adapter/gitlab/adapter.hpp"
#include "adapter/gitlab/client.hpp"
#include "adapter/gitlab/services.hpp"
#include "core/json.hpp"
#include "core/secrets.hpp"
#include "models/errors.hpp"
#include "support/fake_gitlab.hpp"
#include "support/fake_server.hpp"

namespace kov::adapter::gitlab {
namespace {

using testing::FakeGitLab;
using testing::FakeServer;

const core::Context ctx;

// Reports a failed construction as a test failure carrying its message, and returns null instead
// of stopping the test.
std::shared_ptr<Adapter> mustNew(const std::string& host, const std::string& base, const std::string& token) {
  auto a = New(host, base, token);
  EXPECT_TRUE(a) << a.err().what();
  return a ? *a : nullptr;
}

TEST(GitLabNew, HostAndBaseURL) {
  struct Case {
    std::string host, base, wantHost, wantBase;
  };
  const Case cases[] = {
      {"", "", "gitlab.com", "https://gitlab.com/api/v4/"},
      {"gitlab.example.com", "", "gitlab.example.com", "https://gitlab.example.com/api/v4/"},
      {"gitlab.example.com:8443", "", "gitlab.example.com:8443", "https://gitlab.example.com:8443/api/v4/"},
      {"h", "https://git.example.com", "h", "https://git.example.com/api/v4/"},
      {"h", "https://git.example.com/", "h", "https://git.example.com/api/v4/"},
      {"h", "https://git.example.com/api/v4", "h", "https://git.example.com/api/v4/"},
      {"h", "https://git.example.com/gitlab/api/v4/", "h", "https://git.example.com/gitlab/api/v4/"},
  };
  for (const auto& c : cases) {
    auto a = mustNew(c.host, c.base, "t");
    EXPECT_EQ(a->Host(), c.wantHost) << c.host << " " << c.base;
    EXPECT_EQ(a->client().BaseURL().String(), c.wantBase) << c.host << " " << c.base;
  }

  // A base that cannot be parsed stops New with the URL parser's message.
  auto bad = New("h", "https://[::1", "t");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.err().what(), "parse \"https://[::1\": missing ']' in host");
}

TEST(GitLabNew, PublicServiceRequestsGoToItsAPI) {
  FakeGitLab gl;
  // The redirecting client maps gitlab.com to the fake and records each URL as asked. This shows
  // that an adapter with neither host nor base calls the public /api/v4/user.
  auto redirect = std::make_shared<testing::RedirectingClient>(
      std::vector<std::pair<std::string, std::string>>{{"https://gitlab.com", gl.server().url()}});
  // The guard makes the redirecting client the default only for the rest of this test.
  testing::DefaultClientGuard guard(redirect);
  auto me = mustNew("", "", "glpat")->User()->Me(ctx);
  ASSERT_TRUE(me) << me.err().what();
  EXPECT_EQ(redirect->requestedUrls().back(), "https://gitlab.com/api/v4/user");
}

TEST(GitLabAdapter, PlatformOperations) {
  auto a = mustNew("", "", "t");
  EXPECT_EQ(a->Type(), models::PlatformGitLab);
  models::Capabilities want;
  want.PR = want.Issue = want.Repo = want.CI = want.Release = want.Label = want.Auth = want.User = want.Org =
      want.SSHKey = want.Gist = want.Board = want.Draft = want.CICancel = want.CIRetry = want.Fork = true;
  // Both capability sets are compared whole, so any new flag must be added to these lists as well.
  EXPECT_EQ(a->Features(), want);
  // What is reported is what is served; GitLab has no review requests.
  models::Capabilities served;
  served.PR = served.Issue = served.Repo = served.Release = served.Auth = served.User = served.Draft =
      served.Fork = true;
  served.CI = served.CICancel = served.CIRetry = served.Label = served.Org = served.SSHKey = served.Gist =
      served.Board = true;
  EXPECT_EQ(a->Capabilities(), served);
  EXPECT_FALSE(a->Capabilities().Review);
  // On GitLab, the repository service offers no mirror extension.
  EXPECT_FALSE(service::AsRepoMirrorService(a->Repo()));

  // Boards are served: a bad board id is refused before any request.
  EXPECT_EQ(a->Board()->Get(ctx, "o", "r", "one").err().what(), "invalid board id \"one\"");
  // Listing gists may succeed or fail, but never with the not-supported error.
  EXPECT_FALSE(core::As<models::ErrNotSupported>(a->Gist()->List(ctx, {}).err()));
}

// GitLab's error bodies flattened into the message: lists in brackets, an
// object's members as "{key: value}" sorted, scalars as they are; as deep
// as a body may be read, without recursion.
TEST(GitLabClient, ErrorBodiesAreFlattenedAtAnyDepth) {
  struct Case {
    std::string body, text;
  };
  // Nesting reaches exactly MaxJSONDepth. With a depth of 2, for example, deepObjects would be
  // {"m": {"m": true}} and deepText {m: {m: true}}.
  std::string deepArrays = std::string(core::MaxJSONDepth, '[') + "\"x\"" + std::string(core::MaxJSONDepth, ']');
  std::string deepObjects, deepText;
  // The comma operator extends both strings in one step of the loop.
  for (std::size_t i = 0; i < core::MaxJSONDepth; ++i) deepObjects += R"({"m": )", deepText += "{m: ";
  deepObjects += "true" + std::string(core::MaxJSONDepth, '}');
  deepText += "true" + std::string(core::MaxJSONDepth, '}');
  // null and {} flatten to nothing, while [] keeps its brackets. An object becomes one {key:
  // value} per member, sorted by key, so "b" before "a" in the body still prints {a: x} first.
  const Case cases[] = {
      {R"("plain words")", "plain words"},
      {"42", "42"},
      {"1.5", "1.5"},
      {"false", "false"},
      {"null", ""},
      {"[]", "[]"},
      {"{}", ""},
      {R"(["a", 1, null, true])", "[a, 1, , true]"},
      {R"({"message": "404 Not found"})", "{message: 404 Not found}"},
      {R"({"message": {"title": ["is too long", "has 401 characters"], "base": ["is wrong"]}})",
       "{message: {base: [is wrong]}, {title: [is too long, has 401 characters]}}"},
      {R"({"b": [[1, [2]], {"z": 1, "a": 2}], "a": "x"})", "{a: x}, {b: [[1, [2]], {a: 2}, {z: 1}]}"},
      {deepArrays, std::string(core::MaxJSONDepth, '[') + "x" + std::string(core::MaxJSONDepth, ']')},
      {deepObjects, deepText},
  };
  for (const auto& c : cases) {
    // Only the body's first 60 characters label a failure, so the deep cases stay readable.
    SCOPED_TRACE(c.body.substr(0, 60));
    EXPECT_EQ(parseError(nlohmann::json::parse(c.body)), c.text);
  }
}

// A project path goes out percent-encoded as one id (group/sub/repo becomes group%2Fsub%2Frepo).
// The token travels only in PRIVATE-TOKEN, and a GET carries no Content-Type.
TEST(GitLabClient, HeadersProjectIDsAndErrors) {
  FakeGitLab gl;
  gl.addToken("glpat-secret", "root");
  gl.addProject("group/sub/repo");
  auto a = mustNew("gitlab.example.com", gl.apiURL(), "glpat-secret");
  auto mr = a->PR()->Get(ctx, "group/sub", "repo", 5);
  ASSERT_FALSE(mr);
  auto req = gl.requests().back();
  EXPECT_EQ(req.rawPath, "/projects/group%2Fsub%2Frepo/merge_requests/5");
  EXPECT_EQ(req.header("PRIVATE-TOKEN"), "glpat-secret");
  EXPECT_FALSE(req.hasHeader("Authorization"));
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_FALSE(req.hasHeader("Content-Type"));
  // The text is method, full URL, status and the flattened body. That flattened body alone is the
  // Message of the typed ErrorResponse.
  EXPECT_EQ(mr.err().what(),
            "GET " + gl.apiURL() + "/projects/group%2Fsub%2Frepo/merge_requests/5: 404 {message: 404 Not found}");
  EXPECT_EQ(http::StatusOf(mr.err()), 404);
  auto typed = core::As<ErrorResponse>(mr.err());
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->Message, "{message: 404 Not found}");

  auto noProject = a->Issue()->Get(ctx, "group", "missing", 1);
  EXPECT_EQ(noProject.err().what(),
            "GET " + gl.apiURL() + "/projects/group%2Fmissing/issues/1: 404 {message: 404 Project Not Found}");

  // A wrong token gives 401, and the token itself never appears in the error text.
  auto rejected = mustNew("gitlab.example.com", gl.apiURL(), "glpat-wrong")->User()->Me(ctx);
  EXPECT_EQ(rejected.err().what(), "GET " + gl.apiURL() + "/user: 401 {message: 401 Unauthorized}");
  EXPECT_EQ(http::StatusOf(rejected.err()), 401);
  EXPECT_EQ(rejected.err().what().find("glpat-wrong"), std::string::npos);

  // Without a token no PRIVATE-TOKEN header goes out at all.
  (void)mustNew("gitlab.example.com", gl.apiURL(), "")->User()->Me(ctx);
  EXPECT_FALSE(gl.requests().back().hasHeader("PRIVATE-TOKEN"));
}

TEST(GitLabClient, ErrorBodiesAreFlattened) {
  // An error's text is masked as it is made: the token "wrong" that other
  // tests of this program sent would mask the word in "is wrong".
  core::ForgetSecrets();
  struct Case {
    int status;
    std::string body, want;
  };
  // An empty body leaves only the status. A body that is not JSON is quoted after a fixed
  // parse-failure phrase.
  const Case cases[] = {
      {400, R"({"message":{"title":["can't be blank"],"base":["is invalid","is wrong"]}})",
       "400 {message: {base: [is invalid, is wrong]}, {title: [can't be blank]}}"},
      {400, R"({"error":"title is missing"})", "400 {error: title is missing}"},
      {405, R"({"message":"405 Method Not Allowed"})", "405 {message: 405 Method Not Allowed}"},
      {500, "", "500"},
      {502, "<html>bad gateway</html>", "502 failed to parse unknown error format: <html>bad gateway</html>"},
  };
  for (const auto& c : cases) {
    // A new server for each case, so the route answers with only that case's reply.
    FakeServer srv;
    srv.on("PUT", "/api/v4/projects/o%2Fr/issues/1").reply(c.status, c.body);
    auto err = mustNew("h", srv.url(), "t")->Issue()->Close(ctx, "o", "r", 1);
    EXPECT_EQ(err.what(), "PUT " + srv.url() + "/api/v4/projects/o%2Fr/issues/1: " + c.want);
    EXPECT_EQ(http::StatusOf(err), c.status);
  }
  // Nothing is retried and 202 is a success.
  FakeServer srv;
  // The 503 is registered to answer once, so any second attempt would reach an unregistered route.
  // Me still reporting 503 shows that only one attempt was made.
  srv.on("GET", "/api/v4/user").reply(503, "{}").times(1);
  srv.on("POST", "/api/v4/projects/o%2Fr/fork").json(202, {{"id", 9}});
  auto a = mustNew("h", srv.url(), "t");
  EXPECT_EQ(http::StatusOf(a->User()->Me(ctx).err()), 503);
  // Do takes a path relative to the API root and returns true on this 202.
  EXPECT_TRUE(a->client().Do(ctx, {.method = "POST", .path = "projects/o%2Fr/fork", .body = "{}"}));
}

TEST(GitLabAuth, LoginStatusTokenAndUsers) {
  FakeGitLab gl;
  gl.addUser({.username = "jdoe", .id = 7, .name = "Jane Doe", .email = "jane@example.com"});
  gl.addToken("glpat-jane", "jdoe");
  auto a = mustNew("gitlab.example.com", gl.apiURL(), "glpat-jane");
  auto auth = a->Auth();

  // Login checks the adapter's own token; its arguments are not used.
  EXPECT_FALSE(auth->Login(ctx, "other.example.com", "glpat-anything"));
  EXPECT_EQ(gl.requests().back().header("PRIVATE-TOKEN"), "glpat-jane");
  EXPECT_EQ(gl.requests().back().path, "/user");
  // An adapter holding a wrong token fails Login with 401, even though the right token is passed
  // as the argument.
  EXPECT_EQ(http::StatusOf(mustNew("h", gl.apiURL(), "bad")->Auth()->Login(ctx, "h", "glpat-jane")), 401);
  EXPECT_FALSE(auth->Logout(ctx, "gitlab.example.com"));
  // Token returns the adapter's own token, whatever host is asked for.
  EXPECT_EQ(*auth->Token(ctx, "x"), "glpat-jane");

  auto st = auth->Status(ctx);
  ASSERT_TRUE(st) << st.err().what();
  ASSERT_EQ(st->size(), 1u);
  EXPECT_EQ((*st)[0].Host, "gitlab.example.com");
  EXPECT_EQ((*st)[0].User, "jdoe");
  EXPECT_EQ((*st)[0].Platform, models::PlatformGitLab);
  EXPECT_TRUE((*st)[0].Active);
  // Scopes come back empty but not nil.
  EXPECT_TRUE((*st)[0].Scopes.empty());
  EXPECT_FALSE((*st)[0].Scopes.IsNil());
  auto bad = mustNew("h", gl.apiURL(), "bad")->Auth()->Status(ctx);
  ASSERT_FALSE(bad);
  EXPECT_EQ(http::StatusOf(bad.err()), 401);

  auto me = a->User()->Me(ctx);
  ASSERT_TRUE(me);
  models::User want;
  want.ID = 7;
  want.Login = "jdoe";
  want.Name = "Jane Doe";
  want.Email = "jane@example.com";
  want.AvatarURL = "https://secure.gravatar.com/avatar/7?s=80&d=identicon";
  want.URL = "https://gitlab.example.com/jdoe";
  EXPECT_EQ(*me, want);
  // The auth service built over the adapter reads the same user as User()->Me.
  EXPECT_EQ(*rest::authService(a).GetUser(ctx), want);

  // Get by name searches /users with a username query and takes the match; the fake's root user
  // has id 1.
  auto root = a->User()->Get(ctx, "root");
  ASSERT_TRUE(root);
  EXPECT_EQ(gl.requests().back().path, "/users");
  EXPECT_EQ(gl.requests().back().query, "username=root");
  EXPECT_EQ(root->ID, 1);
  EXPECT_EQ(root->Email, "") << "the user search shows no e-mail address";

  // An empty search becomes a not-found error that names the login.
  auto nobody = a->User()->Get(ctx, "nobody");
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.err().what(), "user not found: nobody");
  EXPECT_TRUE(core::As<models::ErrNotFound>(nobody.err()));
}

}  // namespace
}  // namespace kov::adapter::gitlab
