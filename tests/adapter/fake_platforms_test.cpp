// The fake GitHub and GitLab answer like the real APIs: raw requests, as a
// client other than the adapters would send them.
#include <gtest/gtest.h>

#include "http/http.hpp"
#include "support/fake_github.hpp"
#include "support/fake_gitlab.hpp"

namespace kov::testing {
namespace {

// Builds the request from the given method, URL, headers and body and sends it through a new curl
// client with a default context. A transport failure is recorded as a test failure and yields an
// empty Response, so the caller's status checks then fail instead of reading a missing value.
http::Response send(const std::string& method, const std::string& url, http::Headers headers = {},
                    const std::string& body = "") {
  http::Request req;
  req.method = method;
  req.url = url;
  req.headers = std::move(headers);
  req.body = body;
  auto r = http::NewCurlClient()->Do(core::Context(), req);
  EXPECT_TRUE(r) << r.err().what();
  return r ? *r : http::Response{};
}

// Five issues at two per page make three pages, so page 2 has both neighbours: prev and first
// point to page 1, and next and last to page 3. The expected Link value fixes that order of
// relations and puts page before per_page in each query.
TEST(FakeGitHub, PagesWithLinkHeadersAndAnswersErrorsLikeGitHub) {
  FakeGitHub gh;
  for (int i = 0; i < 5; ++i) gh.addIssue("o", "r", {.title = "i" + std::to_string(i)});
  auto page = send("GET", gh.apiURL() + "/repos/o/r/issues?per_page=2&page=2");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(nlohmann::json::parse(page.body).size(), 2u);
  EXPECT_EQ(page.headers.Get("Link"),
            "<" + gh.apiURL() + "/repos/o/r/issues?page=1&per_page=2>; rel=\"prev\", <" + gh.apiURL() +
                "/repos/o/r/issues?page=3&per_page=2>; rel=\"next\", <" + gh.apiURL() +
                "/repos/o/r/issues?page=3&per_page=2>; rel=\"last\", <" + gh.apiURL() +
                "/repos/o/r/issues?page=1&per_page=2>; rel=\"first\"");
  // The public layout: the same API at the root.
  EXPECT_EQ(send("GET", gh.server().url() + "/repos/o/r/issues/1").status, 200);

  // An unknown repository answers 404 with GitHub's JSON message "Not Found", not an empty body.
  auto missing = send("GET", gh.apiURL() + "/repos/o/nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(nlohmann::json::parse(missing.body)["message"], "Not Found");

  // Only the token "good" is known, so both the unknown bearer token and a request with no
  // Authorization header at all get 401 with "Bad credentials".
  gh.addToken("good", "octocat");
  http::Headers bad;
  bad.Set("Authorization", "Bearer bad");
  auto rejected = send("GET", gh.apiURL() + "/user", bad);
  EXPECT_EQ(rejected.status, 401);
  EXPECT_EQ(nlohmann::json::parse(rejected.body)["message"], "Bad credentials");
  EXPECT_EQ(send("GET", gh.apiURL() + "/user").status, 401);

  // The fake accepts GitHub's "token" scheme. failNext makes exactly one following GET /user
  // answer 503, so the second identical request reaches the real handler and returns octocat's
  // profile.
  http::Headers good;
  good.Set("Authorization", "token good");
  gh.failNext("GET", "/user", 503, "", 1);
  EXPECT_EQ(send("GET", gh.apiURL() + "/user", good).status, 503);
  auto me = send("GET", gh.apiURL() + "/user", good);
  EXPECT_EQ(nlohmann::json::parse(me.body)["login"], "octocat");
  EXPECT_EQ(gh.requests().back().path, "/user");
}

// Five issues at two per page give pages of 2, 2 and 1, so page 3 holds one issue. On that last
// page X-Next-Page is empty and X-Prev-Page is 2, and a Link header is sent alongside the X-
// headers.
TEST(FakeGitLab, PagesWithGitLabsHeadersAndErrors) {
  FakeGitLab gl;
  for (int i = 0; i < 5; ++i) gl.addIssue("g/p", {.title = "i" + std::to_string(i)});
  // The project path goes in URL-encoded, as "g%2Fp", in the same way a client addresses a project
  // by its full path.
  auto page = send("GET", gl.apiURL() + "/projects/g%2Fp/issues?per_page=2&page=3");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(nlohmann::json::parse(page.body).size(), 1u);
  EXPECT_EQ(page.headers.Get("X-Page"), "3");
  EXPECT_EQ(page.headers.Get("X-Per-Page"), "2");
  EXPECT_EQ(page.headers.Get("X-Total"), "5");
  EXPECT_EQ(page.headers.Get("X-Total-Pages"), "3");
  EXPECT_EQ(page.headers.Get("X-Next-Page"), "");
  EXPECT_EQ(page.headers.Get("X-Prev-Page"), "2");
  EXPECT_NE(page.headers.Get("Link").find("rel=\"prev\""), std::string::npos);

  // A project by its numeric ID.
  auto id = gl.addProject("g/p");
  // addProject returns the numeric ID of the existing "g/p", and that ID addresses the same
  // project's issues.
  EXPECT_EQ(send("GET", gl.apiURL() + "/projects/" + std::to_string(id) + "/issues/1").status, 200);
  // A missing project answers with GitLab's exact error body, including the status number inside
  // the message.
  auto missing = send("GET", gl.apiURL() + "/projects/g%2Fnope/issues");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"message":"404 Project Not Found"})");

  gl.addToken("glpat", "root");
  // Without a token the body is GitLab's 401 message, and the registered token is accepted with
  // the Bearer scheme; the user "root" is reported as an administrator.
  EXPECT_EQ(send("GET", gl.apiURL() + "/user").body, R"({"message":"401 Unauthorized"})");
  http::Headers bearer;
  bearer.Set("Authorization", "Bearer glpat");
  EXPECT_EQ(nlohmann::json::parse(send("GET", gl.apiURL() + "/user", bearer).body)["is_admin"], true);
}

}  // namespace
}  // namespace kov::testing
