/*
 * Drives a fake Gitea API over HTTP, running each fixture test once as Gitea and once as Forgejo,
 * since the two differ in fields, endpoints and request spelling. The fixture seeds bert, tokens
 * for alice and bert, alice's password and the repository alice/repo; get and send add "/api/v1"
 * and alice's token in the "token" scheme. Tests check credentials, token creation, refusals,
 * Link-header paging, issue filters, pull request shape and merging, releases and downloads, push
 * mirrors, statuses, keys, organisations and failure injection. Tests outside the fixture build
 * their own fakes for exact field sets, strictness and anonymous access.
 */
#include "support/fake_gitea.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "core/strings.hpp"
#include "fakes/call.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;
using Kind = FakeGitea::Kind;

// The parameter is the server kind, fixed for the whole test.
class FakeGiteaTest : public ::testing::TestWithParam<Kind> {
 protected:
  // GetParam is available during construction, so the fake is built for the right kind before any
  // seeding.
  FakeGiteaTest() : fake(GetParam()) {
    fake.addUser({.login = "bert", .fullName = "Bert"});
    fake.addToken("tok-alice", "alice");
    fake.addToken("tok-bert", "bert");
    // The password holds a colon, and Basic login with it succeeds in the credential cases.
    fake.addPassword("alice", "pa:ss");
    fake.addRepo("alice", "repo", {.description = "the repo"});
  }
  Answer get(const std::string& target) {
    return Call(fake.server(), "GET", "/api/v1" + target, "", Auth("token tok-alice"));
  }
  // Unlike the Bitbucket helper, a null body is dumped too, so send with nullptr posts the text
  // "null".
  Answer send(const std::string& method, const std::string& target, const json& body) {
    return Call(fake.server(), method, "/api/v1" + target, body.dump(), Auth("token tok-alice"));
  }

  FakeGitea fake;
};

// The name generator gives each instance a "Gitea" or "Forgejo" suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, FakeGiteaTest, ::testing::Values(Kind::Gitea, Kind::Forgejo),
                         [](const auto& info) { return info.param == Kind::Gitea ? "Gitea" : "Forgejo"; });

// Both "token" and "Bearer" schemes are accepted, and Basic accepts a token as the password only
// when it belongs to the named user.
TEST_P(FakeGiteaTest, ChecksCredentialsAsTheServerDoes) {
  struct Case {
    std::string what;
    httplib::Headers headers;
    int status;
    std::string login;
  };
  std::vector<Case> cases = {
      {"token scheme", Auth("token tok-alice"), 200, "alice"},
      {"bearer scheme", Auth("Bearer tok-bert"), 200, "bert"},
      {"basic with the password", Basic("alice", "pa:ss"), 200, "alice"},
      {"basic with a token as password", Basic("bert", "tok-bert"), 200, "bert"},
      {"basic with another user's token", Basic("alice", "tok-bert"), 401, ""},
      {"wrong password", Basic("alice", "nope"), 401, ""},
      {"unknown token", Auth("token nope"), 401, ""},
      {"no credential", {}, 401, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = Call(fake.server(), "GET", "/api/v1/user", "", c.headers);
    EXPECT_EQ(a.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(a.json()["login"], c.login);
    } else {
      // Gitea-style errors carry "message" and "url" rather than a type field.
      EXPECT_TRUE(a.json().contains("message"));
      EXPECT_TRUE(a.json().contains("url"));
    }
  }
  // The version answers without a credential.
  auto v = Call(fake.server(), "GET", "/api/v1/version");
  EXPECT_EQ(v.status, 200);
  // The expected version text differs by kind.
  EXPECT_EQ(v.json()["version"], GetParam() == Kind::Forgejo ? "11.0.3+gitea-1.22.0" : "1.27.1");
}

TEST_P(FakeGiteaTest, CreatesAccessTokensOverBasicAuthenticationForOneself) {
  const json body = {{"name", "kov-1"}, {"scopes", {"all"}}};
  struct Case {
    std::string what;
    std::string path;
    httplib::Headers headers;
    int status;
  };
  // Token creation takes Basic with the password: a token credential gets 401, and another user's
  // token path gets 403.
  const Case cases[] = {
      {"a token opens nothing", "/api/v1/users/alice/tokens", Auth("token tok-alice"), 401},
      {"another user's tokens", "/api/v1/users/bert/tokens", Basic("alice", "pa:ss"), 403},
      {"the user's password", "/api/v1/users/alice/tokens", Basic("alice", "pa:ss"), 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = Call(fake.server(), "POST", c.path, body.dump(), c.headers);
    EXPECT_EQ(a.status, c.status);
  }
  // Only the successful case created a token; createdTokens maps each new token to its owner.
  ASSERT_EQ(fake.createdTokens().size(), 1u);
  const std::string token = fake.createdTokens().begin()->first;
  EXPECT_EQ(fake.createdTokens().begin()->second, "alice");
  // The new token is 40 characters long.
  EXPECT_EQ(token.size(), 40u);
  // The new token passes as alice's credential.
  auto me = Call(fake.server(), "GET", "/api/v1/user", "", Auth("token " + token));
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.json()["login"], "alice");
}

TEST_P(FakeGiteaTest, RefusesWhatTheDescriptionDoesNotAllow) {
  // Allows the refused requests below; the strictness test shows a refusal otherwise fails the
  // test.
  fake.expectRefusals();
  // Creates pull request 1, which the merge case needs.
  fake.addPull("alice", "repo", {.title = "P", .head = "fix"});
  struct Case {
    std::string what, method, target;
    json body;
    int status;
    std::string message;
  };
  // Validation failures answer 422 with "[Field]: Required"; the labels case leaves the message
  // empty, so only its status is checked.
  std::vector<Case> cases = {
      {"unknown path", "GET", "/repos/alice/repo/nothing", nullptr, 404, "The target couldn't be found."},
      {"path outside the API", "GET", "/repos/alice/repo/issues/comments/x", nullptr, 404,
       "The target couldn't be found."},
      {"wrong method", "PUT", "/repos/alice/repo/issues", json::object(), 405, "Method Not Allowed"},
      {"issue without title", "POST", "/repos/alice/repo/issues", {{"body", "b"}}, 422, "[Title]: Required"},
      {"label without color", "POST", "/repos/alice/repo/labels", {{"name", "bug"}}, 422, "[Color]: Required"},
      {"key without key", "POST", "/user/keys", {{"title", "k"}}, 422, "[Key]: Required"},
      {"merge without style",
       "POST",
       "/repos/alice/repo/pulls/1/merge",
       {{"merge_title_field", "x"}},
       422,
       "[Do]: Required"},
      {"labels by name", "POST", "/repos/alice/repo/issues", {{"title", "t"}, {"labels", {"bug"}}}, 422, ""},
      {"missing repository", "GET", "/repos/alice/none", nullptr, 404, "The target couldn't be found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A null body sends the case through get, whatever its method.
    auto a = c.body.is_null() ? get(c.target) : send(c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status);
    if (!c.message.empty()) {
      EXPECT_EQ(a.json()["message"], c.message) << a.body;
    }
  }
  // Actions runs exist on Gitea only.
  EXPECT_EQ(get("/repos/alice/repo/actions/runs").status, GetParam() == Kind::Gitea ? 200 : 404);
  EXPECT_EQ(get("/repos/alice/repo/actions/tasks").status, 200);
}

TEST_P(FakeGiteaTest, PagesWithLimitLinkAndTotal) {
  // Seven issues give pages of 3, 3 and 1 at limit 3.
  for (int k = 1; k <= 7; ++k) fake.addIssue("alice", "repo", {.title = "issue " + std::to_string(k)});
  struct Case {
    std::string query;
    std::size_t count;
    std::vector<std::string> rels;
  };
  // Page 2 has all four relations; the last page and any page past it have only first and prev;
  // limit=0 or no limit returns all seven with no Link header.
  std::vector<Case> cases = {
      {"?limit=3", 3, {"next", "last"}},
      {"?limit=3&page=2", 3, {"next", "last", "first", "prev"}},
      {"?limit=3&page=3", 1, {"first", "prev"}},
      {"?limit=3&page=9", 0, {"first", "prev"}},
      {"?limit=0", 7, {}},
      {"", 7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto a = get("/repos/alice/repo/issues" + c.query);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.json().size(), c.count);
    // X-Total-Count gives the whole listing's size on every page.
    EXPECT_EQ(a.header("X-Total-Count"), "7");
    for (const auto& rel : c.rels) EXPECT_NE(a.header("Link").find("rel=\"" + rel + "\""), std::string::npos) << rel;
    if (c.rels.empty()) {
      EXPECT_EQ(a.header("Link"), "");
    }
  }
  // The next link names the same listing, one page on.
  auto first = get("/repos/alice/repo/issues?limit=3&state=open");
  // The link is matched as a substring, so both the base URL and this parameter order must appear
  // exactly.
  EXPECT_NE(first.header("Link").find(fake.baseURL() + "/api/v1/repos/alice/repo/issues?limit=3&page=2&state=open"),
            std::string::npos)
      << first.header("Link");
  // Newest first, and never more than 50 a page.
  EXPECT_EQ(first.json()[0]["title"], "issue 7");
  // The list grows to sixty issues, so a limit of 100 is cut to 50.
  for (int k = 8; k <= 60; ++k) fake.addIssue("alice", "repo", {.title = "issue " + std::to_string(k)});
  EXPECT_EQ(get("/repos/alice/repo/issues?limit=100").json().size(), 50u);
  // Sets a default page size of 5 and a maximum of 20, as the next two checks show.
  fake.setPageSizes(5, 20);
  EXPECT_EQ(get("/repos/alice/repo/issues").json().size(), 5u);
  EXPECT_EQ(get("/repos/alice/repo/issues?limit=100").json().size(), 20u);
}

// One issue with a label, one closed issue and one pull request; the pull request takes number 3
// because issues and pulls share numbers.
TEST_P(FakeGiteaTest, IssueListFiltersByTypeStateAndLabels) {
  fake.addIssue("alice", "repo", {.title = "bug", .labels = {"bug"}});
  fake.addIssue("alice", "repo", {.title = "old", .state = "closed"});
  fake.addPull("alice", "repo", {.title = "pull", .head = "fix"});
  // Titles are sorted, so the checks do not depend on the listing order.
  auto titles = [&](const std::string& query) {
    std::vector<std::string> out;
    for (const auto& i : get("/repos/alice/repo/issues" + query).json()) out.push_back(i["title"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  // With no filter, the list holds open items of both types.
  EXPECT_EQ(titles(""), (V{"bug", "pull"}));
  EXPECT_EQ(titles("?type=issues"), (V{"bug"}));
  EXPECT_EQ(titles("?type=pulls"), (V{"pull"}));
  // state=all brings back the closed issue.
  EXPECT_EQ(titles("?state=all&type=issues"), (V{"bug", "old"}));
  EXPECT_EQ(titles("?state=closed"), (V{"old"}));
  EXPECT_EQ(titles("?labels=bug"), (V{"bug"}));
  auto pullAsIssue = get("/repos/alice/repo/issues/3").json();
  // A pull request read through the issues endpoint has a non-null pull_request.
  EXPECT_FALSE(pullAsIssue["pull_request"].is_null());
  // With no assignees the field is null, not an empty array.
  EXPECT_TRUE(get("/repos/alice/repo/issues/1").json()["assignees"].is_null());
}

TEST_P(FakeGiteaTest, PullRequestsAnswerWithTheDocumentedShapeAndMerge) {
  // The head branch "fix" comes back as both ref and label; base defaults to main.
  auto n = fake.addPull("alice", "repo", {.title = "Fix", .head = "fix", .reviewers = {"bert"}});
  auto p = get("/repos/alice/repo/pulls/" + std::to_string(n)).json();
  EXPECT_EQ(p["head"]["ref"], "fix");
  EXPECT_EQ(p["head"]["label"], "fix");
  EXPECT_EQ(p["base"]["ref"], "main");
  EXPECT_EQ(p["requested_reviewers"][0]["login"], "bert");
  EXPECT_EQ(p["merged"], false);
  EXPECT_TRUE(p["merged_at"].is_null());
  // flow appears only on Forgejo and content_version only on Gitea.
  EXPECT_EQ(p.contains("flow"), GetParam() == Kind::Forgejo);
  EXPECT_EQ(p.contains("content_version"), GetParam() == Kind::Gitea);

  // The ".diff" suffix on the pull number returns raw diff text.
  auto diff = get("/repos/alice/repo/pulls/1.diff");
  EXPECT_EQ(diff.status, 200);
  EXPECT_NE(diff.body.find("diff --git"), std::string::npos);

  // Each server reads its own spelling of the merge fields; Go's decoding
  // ignores letter case, not underscores.
  bool forgejo = GetParam() == Kind::Forgejo;
  // "Do" is read on both kinds, as letter case is ignored; the title key uses each kind's own
  // spelling.
  json merge = forgejo ? json{{"Do", "squash"}, {"MergeTitleField", "Squashed"}}
                       : json{{"Do", "squash"}, {"merge_title_field", "Squashed"}};
  EXPECT_EQ(send("POST", "/repos/alice/repo/pulls/1/merge", merge).status, 200);
  EXPECT_EQ(fake.mergeStyle("alice", "repo", n), "squash");
  EXPECT_EQ(fake.mergeTitle("alice", "repo", n), "Squashed");
  auto merged = fake.pull("alice", "repo", n);
  // A merge closes the pull request and sets merged_at.
  EXPECT_EQ(merged["merged"], true);
  EXPECT_EQ(merged["state"], "closed");
  EXPECT_FALSE(merged["merged_at"].is_null());
  auto again = send("POST", "/repos/alice/repo/pulls/1/merge", {{"do", "merge"}});
  // A second merge is refused with 405, and GET on the merge path answers 204 for a merged pull
  // request.
  EXPECT_EQ(again.status, 405);
  EXPECT_EQ(get("/repos/alice/repo/pulls/1/merge").status, 204);

  // The other spelling is not read.
  auto m = fake.addPull("alice", "repo", {.title = "Two", .head = "two"});
  // Each kind gets the title key in the other kind's spelling, so the merge goes through with an
  // empty title.
  json other = forgejo ? json{{"do", "merge"}, {"merge_title_field", "ignored"}}
                       : json{{"do", "merge"}, {"MergeTitleField", "ignored"}};
  EXPECT_EQ(send("POST", "/repos/alice/repo/pulls/" + std::to_string(m) + "/merge", other).status, 200);
  EXPECT_EQ(fake.mergeTitle("alice", "repo", m), "");
}

TEST_P(FakeGiteaTest, CreatesAndEditsIssuesPullsAndComments) {
  fake.addBranch("alice", "repo", "fix");
  // The branch added above makes this create succeed; the same head and base again are refused
  // with 409.
  auto created = send("POST", "/repos/alice/repo/pulls", {{"head", "fix"}, {"base", "main"}, {"title", "T"}});
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.json()["user"]["login"], "alice");
  EXPECT_EQ(send("POST", "/repos/alice/repo/pulls", {{"head", "fix"}, {"base", "main"}, {"title", "T"}}).status, 409);
  // A head that does not exist is refused with 404.
  EXPECT_EQ(send("POST", "/repos/alice/repo/pulls", {{"head", "nope"}, {"base", "main"}}).status, 404);

  // Assignees are named by login, and an unknown login is refused with 422.
  auto issue = send("POST", "/repos/alice/repo/issues", {{"title", "I"}, {"assignees", {"bert"}}});
  ASSERT_EQ(issue.status, 201);
  EXPECT_EQ(issue.json()["assignees"][0]["login"], "bert");
  EXPECT_EQ(send("POST", "/repos/alice/repo/issues", {{"title", "I"}, {"assignees", {"ghost"}}}).status, 422);
  // The issue is number 2 because the pull request above took 1; an edit answers 201.
  auto closed = send("PATCH", "/repos/alice/repo/issues/2", {{"state", "closed"}});
  EXPECT_EQ(closed.status, 201);
  EXPECT_EQ(closed.json()["state"], "closed");
  EXPECT_FALSE(closed.json()["closed_at"].is_null());

  auto comment = send("POST", "/repos/alice/repo/issues/2/comments", {{"body", "hi"}});
  EXPECT_EQ(comment.status, 201);
  EXPECT_EQ(comment.json()["body"], "hi");
  EXPECT_EQ(get("/repos/alice/repo/issues/2/comments").json().size(), 1u);
  // An empty comment body is refused, and refused() lists that request by method and full path.
  EXPECT_EQ(send("POST", "/repos/alice/repo/issues/2/comments", {{"body", ""}}).status, 422);
  EXPECT_EQ(fake.refused(), std::vector<std::string>{"POST /api/v1/repos/alice/repo/issues/2/comments"});
  // Called only after the refusal has been checked, so the expected refusal does not fail the
  // test.
  fake.expectRefusals();
}

TEST_P(FakeGiteaTest, ReleasesAndTheirAssetDownloads) {
  // A private repository with its own release and asset, used for the anonymous download below.
  fake.addRepo("alice", "secret", {.isPrivate = true});
  fake.addRelease("alice", "repo", {.tag = "v1", .name = "One"});
  auto asset = fake.addAsset("alice", "repo", "v1", "tool.tar.gz", "tool bytes");
  fake.addRelease("alice", "secret", {.tag = "v1", .name = "Hidden"});
  fake.addAsset("alice", "secret", "v1", "s.bin", "secret bytes");

  auto rel = get("/repos/alice/repo/releases/tags/v1").json();
  std::string url = rel["assets"][0]["browser_download_url"];
  EXPECT_EQ(url, fake.baseURL() + "/alice/repo/releases/download/v1/tool.tar.gz");
  // The size is the byte length of "tool bytes", 10.
  EXPECT_EQ(rel["assets"][0]["size"], 10);
  // The download URL is absolute, so the base URL is cut off to get a path for Call; the request
  // goes without a credential.
  auto body = Call(fake.server(), "GET", url.substr(fake.baseURL().size()));
  EXPECT_EQ(body.status, 200);
  EXPECT_EQ(body.body, "tool bytes");
  // Each download is counted per asset.
  EXPECT_EQ(fake.downloads("alice", "repo", asset), 1);
  // An anonymous download from a private repository is refused.
  EXPECT_EQ(Call(fake.server(), "GET", "/alice/secret/releases/download/v1/s.bin").status, 404);
  // A server that keeps its attachments elsewhere redirects.
  fake.redirectDownloads();
  auto redirect = Call(fake.server(), "GET", url.substr(fake.baseURL().size()));
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.header("Location"),
            fake.baseURL() + "/attachments/" + rel["assets"][0]["uuid"].get<std::string>());
  EXPECT_EQ(Call(fake.server(), "GET", url.substr(fake.baseURL().size()), "", {}, true).body, "tool bytes");
  // The bare redirect and the followed download together raise the count by one, to 2.
  EXPECT_EQ(fake.downloads("alice", "repo", asset), 2);

  // A release for an existing tag is refused with 409.
  EXPECT_EQ(send("POST", "/repos/alice/repo/releases", {{"tag_name", "v1"}}).status, 409);
  auto made = send("POST", "/repos/alice/repo/releases", {{"tag_name", "v2"}, {"name", "Two"}, {"draft", true}});
  ASSERT_EQ(made.status, 201);
  // draft=true lists only the new draft release.
  EXPECT_EQ(get("/repos/alice/repo/releases?draft=true").json().size(), 1u);
  auto id = std::to_string(made.json()["id"].get<std::int64_t>());
  EXPECT_EQ(
      Call(fake.server(), "DELETE", "/api/v1/repos/alice/repo/releases/" + id, "", Auth("token tok-alice")).status,
      204);
  // After the delete only v1 remains.
  EXPECT_EQ(fake.releases("alice", "repo").size(), 1u);
}

TEST_P(FakeGiteaTest, PushMirrorsKeepTheirPasswordToThemselves) {
  struct Case {
    std::string what, address, interval;
    int status;
  };
  // An interval of "0" is accepted; "5m" is too short, and "soon" is not a duration; the address
  // needs a scheme and may not embed credentials.
  std::vector<Case> cases = {
      {"valid", "https://mirror.example/alice/repo.git", "8h0m0s", 200},
      {"interval zero", "https://mirror.example/alice/other.git", "0", 200},
      {"interval too short", "https://mirror.example/x.git", "5m", 400},
      {"interval not a duration", "https://mirror.example/x.git", "soon", 400},
      {"address without scheme", "mirror.example/x.git", "8h", 400},
      {"address with credentials", "https://u:p@mirror.example/x.git", "8h", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = send("POST", "/repos/alice/repo/push_mirrors",
                  {{"remote_address", c.address},
                   {"remote_username", "u"},
                   {"remote_password", "hunter2"},
                   {"interval", c.interval},
                   {"sync_on_commit", true}});
    EXPECT_EQ(a.status, c.status) << a.body;
    if (c.status == 200) {
      EXPECT_EQ(a.json()["remote_address"], c.address);
      // The answer echoes the address but never the password.
      EXPECT_EQ(a.body.find("hunter2"), std::string::npos);
    }
  }
  auto list = get("/repos/alice/repo/push_mirrors");
  ASSERT_EQ(list.json().size(), 2u);
  // Only Forgejo lists a public_key for each mirror.
  EXPECT_EQ(list.json()[0].contains("public_key"), GetParam() == Kind::Forgejo);
  EXPECT_EQ(list.body.find("hunter2"), std::string::npos);
  // The fake still holds the password it was given, even though no answer shows it.
  EXPECT_EQ(fake.pushMirrors("alice", "repo")[0].remotePassword, "hunter2");

  // send dumps nullptr to the text "null"; the sync is counted per repository.
  EXPECT_EQ(send("POST", "/repos/alice/repo/push_mirrors-sync", nullptr).status, 200);
  EXPECT_EQ(fake.mirrorSyncs("alice", "repo"), 1);
  // Another user may not see or sync the mirrors.
  EXPECT_EQ(
      Call(fake.server(), "POST", "/api/v1/repos/alice/repo/push_mirrors-sync", "", Auth("token tok-bert")).status,
      403);

  // Mirrors are named by remote_name for deletion, and one of the two remains afterwards.
  std::string name = list.json()[0]["remote_name"];
  EXPECT_EQ(Call(fake.server(), "DELETE", "/api/v1/repos/alice/repo/push_mirrors/" + name, "", Auth("token tok-alice"))
                .status,
            204);
  EXPECT_EQ(fake.pushMirrors("alice", "repo").size(), 1u);
}

TEST_P(FakeGiteaTest, StatusesRunsKeysOrgsAndRepositories) {
  fake.addStatus("alice", "repo", "main", {.context = "ci/a", .state = "pending"});
  fake.addStatus("alice", "repo", "main", {.context = "ci/b", .state = "warning"});
  // With limit 1 only the newest status comes back, while X-Total-Count still counts both.
  auto st = get("/repos/alice/repo/commits/main/statuses?page=1&limit=1");
  ASSERT_EQ(st.json().size(), 1u);
  EXPECT_EQ(st.json()[0]["status"], "warning");
  EXPECT_EQ(st.header("X-Total-Count"), "2");
  // A second status for "ci/a" replaces the first in the combined view: the contexts are success
  // and warning, so the state is warning and total_count is 2.
  fake.addStatus("alice", "repo", "main", {.context = "ci/a", .state = "success"});
  auto combined = get("/repos/alice/repo/commits/main/status").json();
  EXPECT_EQ(combined["state"], "warning");
  EXPECT_EQ(combined["total_count"], 2);

  fake.addRun("alice", "repo", {.title = "Build", .conclusion = "failure"});
  // The task answer reports the run's conclusion, "failure", under status.
  auto tasks = get("/repos/alice/repo/actions/tasks").json();
  EXPECT_EQ(tasks["total_count"], 1);
  EXPECT_EQ(tasks["workflow_runs"][0]["status"], "failure");
  // Runs exist only on Gitea, so these checks are skipped on Forgejo.
  if (GetParam() == Kind::Gitea) {
    auto runs = get("/repos/alice/repo/actions/runs").json();
    EXPECT_EQ(runs["workflow_runs"][0]["conclusion"], "failure");
    auto id = std::to_string(runs["workflow_runs"][0]["id"].get<std::int64_t>());
    EXPECT_EQ(get("/repos/alice/repo/actions/runs/" + id).json()["display_title"], "Build");
    EXPECT_EQ(get("/repos/alice/repo/actions/runs/999999").status, 404);
  }

  std::string key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFake alice@host";
  auto k = send("POST", "/user/keys", {{"title", "laptop"}, {"key", key}});
  ASSERT_EQ(k.status, 201) << k.body;
  // The same key again, or text that is not a key, is refused with 422.
  EXPECT_EQ(send("POST", "/user/keys", {{"title", "again"}, {"key", key}}).status, 422);
  EXPECT_EQ(send("POST", "/user/keys", {{"title", "bad"}, {"key", "not a key"}}).status, 422);
  auto id = std::to_string(k.json()["id"].get<std::int64_t>());
  // Deleting another user's key answers 404, not 403.
  EXPECT_EQ(Call(fake.server(), "DELETE", "/api/v1/user/keys/" + id, "", Auth("token tok-bert")).status, 404);
  EXPECT_EQ(Call(fake.server(), "DELETE", "/api/v1/user/keys/" + id, "", Auth("token tok-alice")).status, 204);

  fake.addOrg("team", "The Team", {"alice"});
  // alice's organisations list the team by its username.
  EXPECT_EQ(get("/user/orgs").json()[0]["username"], "team");
  // A second repository of the same name is refused with 409, and bert, who is no member, gets
  // 403.
  EXPECT_EQ(send("POST", "/org/team/repos", {{"name", "shared"}}).status, 201);
  EXPECT_EQ(send("POST", "/org/team/repos", {{"name", "shared"}}).status, 409);
  EXPECT_EQ(
      Call(fake.server(), "POST", "/api/v1/org/team/repos", json{{"name", "x"}}.dump(), Auth("token tok-bert")).status,
      403);
  // A fork answers 202, lands in bert's account and names the parent.
  auto fork = Call(fake.server(), "POST", "/api/v1/repos/alice/repo/forks", "{}", Auth("token tok-bert"));
  ASSERT_EQ(fork.status, 202);
  EXPECT_EQ(fork.json()["full_name"], "bert/repo");
  EXPECT_EQ(fork.json()["parent"]["full_name"], "alice/repo");
  // One invalid topic refuses the whole list; accepted topics are stored in lower case.
  EXPECT_EQ(send("PUT", "/repos/alice/repo/topics", {{"topics", {"Go", "bad topic!"}}}).status, 422);
  EXPECT_EQ(send("PUT", "/repos/alice/repo/topics", {{"topics", {"cli", "Git"}}}).status, 204);
  EXPECT_EQ(get("/repos/alice/repo/topics").json()["topics"], json({"cli", "git"}));
}

TEST_P(FakeGiteaTest, FailNextAndRecordedRequests) {
  // The injected failure answers once with the given status and message; the next request goes
  // through.
  fake.failNext("GET", "/repos/alice/repo", 500, "boom");
  auto a = get("/repos/alice/repo");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.json()["message"], "boom");
  EXPECT_EQ(get("/repos/alice/repo").status, 200);
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Recorded paths leave out the "/api/v1" prefix and keep the Authorization header as sent.
  EXPECT_EQ(reqs[1].path, "/repos/alice/repo");
  EXPECT_EQ(reqs[1].header("Authorization"), "token tok-alice");
}

// The fields of each record, as the servers' published descriptions list
// them; the fake answers with exactly these, leaving out only what the
// servers leave out when it is not set.
TEST(FakeGiteaShapeTest, AnswersCarryTheDocumentedFieldsOfEachRecord) {
  // A documented record is tied to one server kind, so the same name can list different fields for
  // each.
  struct Record {
    Kind kind;
    std::string name, fields;
  };
  // Each field list must stay in alphabetical order, because it is compared against the answer's
  // sorted keys.
  std::vector<Record> documented = {
      {Kind::Gitea, "User",
       "active avatar_url created description email followers_count following_count full_name html_url id is_admin "
       "language last_login location login login_name prohibit_login restricted source_id starred_repos_count "
       "visibility website"},
      {Kind::Gitea, "Repository",
       "allow_fast_forward_only_merge allow_manual_merge allow_merge_commits allow_merge_update allow_rebase "
       "allow_rebase_explicit allow_rebase_update allow_squash_merge archived archived_at autodetect_manual_merge "
       "avatar_url branch_count clone_url created_at default_allow_maintainer_edit default_branch "
       "default_delete_branch_after_merge default_merge_style default_target_branch default_update_style description "
       "empty external_tracker external_wiki fork forks_count full_name has_actions has_code has_issues has_packages "
       "has_projects has_pull_requests has_releases has_wiki html_url id ignore_whitespace_conflicts internal "
       "internal_tracker language languages_url licenses link mirror mirror_interval mirror_last_sync_at "
       "mirror_updated name object_format_name open_issues_count open_pr_counter original_url owner parent permissions "
       "private projects_mode release_counter repo_transfer size ssh_url stars_count template topics updated_at url "
       "watchers_count website"},
      {Kind::Gitea, "Issue",
       "assets assignee assignees body closed_at comments content_version created_at due_date html_url id is_locked "
       "labels milestone number original_author original_author_id pin_order projects pull_request ref repository "
       "state time_estimate title updated_at url user"},
      {Kind::Gitea, "PullRequest",
       "additions allow_maintainer_edit assignee assignees base body changed_files closed_at comments content_version "
       "created_at deletions diff_url draft due_date head html_url id is_locked labels merge_base merge_commit_sha "
       "mergeable merged merged_at merged_by milestone number patch_url pin_order requested_reviewers "
       "requested_reviewers_teams review_comments state title updated_at url user"},
      {Kind::Gitea, "PRBranchInfo", "label ref repo repo_id sha"},
      {Kind::Gitea, "Label", "color description exclusive id is_archived name url"},
      {Kind::Gitea, "Milestone",
       "closed_at closed_issues created_at description due_on id open_issues state title updated_at"},
      {Kind::Gitea, "Comment",
       "assets body created_at html_url id issue_url original_author original_author_id pull_request_url updated_at "
       "user"},
      {Kind::Gitea, "Release",
       "assets author body created_at draft html_url id name prerelease published_at tag_name tarball_url "
       "target_commitish upload_url url zipball_url"},
      {Kind::Gitea, "Attachment", "browser_download_url created_at download_count id name size uuid"},
      {Kind::Gitea, "CommitStatus", "context created_at creator description id status target_url updated_at url"},
      {Kind::Gitea, "CombinedStatus", "commit_url repository sha state statuses total_count url"},
      {Kind::Gitea, "ActionWorkflowRun",
       "actor completed_at conclusion display_title event head_branch head_repository head_sha html_url id path "
       "previous_attempt_url pull_requests repository repository_id run_attempt run_number started_at status "
       "trigger_actor url"},
      {Kind::Gitea, "ActionTask",
       "created_at display_title event head_branch head_sha id name run_number run_started_at status updated_at url "
       "workflow_id"},
      {Kind::Gitea, "Organization",
       "avatar_url description email full_name id location name repo_admin_change_team_access username visibility "
       "website"},
      {Kind::Gitea, "PublicKey", "created_at fingerprint id key key_type last_used_at read_only title url user"},
      {Kind::Gitea, "PushMirror",
       "created interval last_error last_update remote_address remote_name repo_name sync_on_commit"},
      {Kind::Gitea, "ServerVersion", "version"},
      {Kind::Gitea, "PullReview",
       "body comments_count commit_id dismissed html_url id official pull_request_url stale state submitted_at team "
       "updated_at user"},
      {Kind::Forgejo, "User",
       "active avatar_url created description email followers_count following_count full_name html_url id is_admin "
       "language last_login location login login_name prohibit_login pronouns restricted source_id starred_repos_count "
       "visibility website"},
      {Kind::Forgejo, "Repository",
       "allow_fast_forward_only_merge allow_merge_commits allow_rebase allow_rebase_explicit allow_rebase_update "
       "allow_squash_merge archived archived_at avatar_url clone_url created_at default_allow_maintainer_edit "
       "default_branch default_delete_branch_after_merge default_merge_style default_update_style description empty "
       "external_tracker external_wiki fork forks_count full_name globally_editable_wiki has_actions has_issues "
       "has_packages has_projects has_pull_requests has_releases has_wiki html_url id ignore_whitespace_conflicts "
       "internal internal_tracker language languages_url link mirror mirror_interval mirror_updated name "
       "object_format_name open_issues_count open_pr_counter original_url owner parent permissions private "
       "release_counter repo_transfer size ssh_url stars_count template topics updated_at url watchers_count website "
       "wiki_branch"},
      {Kind::Forgejo, "Issue",
       "assets assignee assignees body closed_at comments created_at due_date html_url id is_locked labels milestone "
       "number original_author original_author_id pin_order pull_request ref repository state title updated_at url "
       "user"},
      {Kind::Forgejo, "PullRequest",
       "additions allow_maintainer_edit assignee assignees base body changed_files closed_at comments created_at "
       "deletions diff_url draft due_date flow head html_url id is_locked labels merge_base merge_commit_sha mergeable "
       "merged merged_at merged_by milestone number patch_url pin_order requested_reviewers requested_reviewers_teams "
       "review_comments state title updated_at url user"},
      {Kind::Forgejo, "PRBranchInfo", "label ref repo repo_id sha"},
      {Kind::Forgejo, "Label", "color description exclusive id is_archived name url"},
      {Kind::Forgejo, "Milestone",
       "closed_at closed_issues created_at description due_on id open_issues state title updated_at"},
      {Kind::Forgejo, "Comment",
       "assets body created_at html_url id issue_url original_author original_author_id pull_request_url updated_at "
       "user"},
      {Kind::Forgejo, "Release",
       "archive_download_count assets author body created_at draft hide_archive_links html_url id name prerelease "
       "published_at tag_name tarball_url target_commitish upload_url url zipball_url"},
      {Kind::Forgejo, "Attachment", "browser_download_url created_at download_count id name size type uuid"},
      {Kind::Forgejo, "CommitStatus", "context created_at creator description id status target_url updated_at url"},
      {Kind::Forgejo, "CombinedStatus", "commit_url repository sha state statuses total_count url"},
      {Kind::Forgejo, "ActionTask",
       "created_at display_title event head_branch head_sha id name run_number run_started_at status updated_at url "
       "workflow_id"},
      {Kind::Forgejo, "Organization",
       "avatar_url description email full_name id location name repo_admin_change_team_access username visibility "
       "website"},
      {Kind::Forgejo, "PublicKey", "created_at fingerprint id key key_type read_only title url user"},
      {Kind::Forgejo, "PushMirror",
       "created interval last_error last_update public_key remote_address remote_name repo_name sync_on_commit"},
      {Kind::Forgejo, "ServerVersion", "version"},
      {Kind::Forgejo, "PullReview",
       "body comments_count commit_id dismissed html_url id official pull_request_url stale state submitted_at team "
       "updated_at user"},
  };
  // Each kind gets its own fake, seeded so that every documented record has something to show.
  for (Kind kind : {Kind::Gitea, Kind::Forgejo}) {
    FakeGitea fake(kind);
    fake.addOrg("team", "Team", {"alice"});
    fake.addUser({.login = "bert"});
    // The issue carries a label and a milestone, so Label and Milestone answers exist; it is
    // number 1 and the pull request below is number 2.
    auto n = fake.addIssue("alice", "repo", {.title = "I", .labels = {"bug"}, .milestone = "v1"});
    fake.addComment("alice", "repo", n, "alice", "hello");
    fake.addPull("alice", "repo", {.title = "P", .head = "fix"});
    fake.addRelease("alice", "repo", {.tag = "v1"});
    fake.addAsset("alice", "repo", "v1", "a.bin", "x");
    fake.addStatus("alice", "repo", "main", {});
    fake.addRun("alice", "repo", {});
    fake.addKey("alice", "k", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKey");
    fake.addPushMirror("alice", "repo", {.remoteAddress = "https://m.example/r.git", .interval = "8h0m0s"});
    // Requests go without a credential, so they run as the fake's default user.
    auto get = [&](const std::string& target) { return Call(fake.server(), "GET", "/api/v1" + target).json(); };
    std::map<std::string, json> answers = {
        {"User", get("/user")},
        {"Repository", get("/repos/alice/repo")},
        {"Issue", get("/repos/alice/repo/issues/1")},
        {"PullRequest", get("/repos/alice/repo/pulls/2")},
        {"PRBranchInfo", get("/repos/alice/repo/pulls/2")["head"]},
        {"Label", get("/repos/alice/repo/labels")[0]},
        {"Milestone", get("/repos/alice/repo/issues/1")["milestone"]},
        {"Comment", get("/repos/alice/repo/issues/1/comments")[0]},
        {"Release", get("/repos/alice/repo/releases/tags/v1")},
        {"Attachment", get("/repos/alice/repo/releases/tags/v1")["assets"][0]},
        {"CommitStatus", get("/repos/alice/repo/commits/main/statuses")[0]},
        {"CombinedStatus", get("/repos/alice/repo/commits/main/status")},
        {"ActionTask", get("/repos/alice/repo/actions/tasks")["workflow_runs"][0]},
        {"Organization", get("/orgs/team")},
        {"PublicKey", get("/user/keys")[0]},
        {"PushMirror", get("/repos/alice/repo/push_mirrors")[0]},
        {"ServerVersion", get("/version")},
        {"PullReview", Call(fake.server(), "POST", "/api/v1/repos/alice/repo/pulls/2/requested_reviewers",
                            R"({"reviewers":["bert"]})")
                           .json()[0]},
    };
    // Runs exist only on Gitea, so Forgejo has no ActionWorkflowRun answer.
    if (kind == Kind::Gitea) answers["ActionWorkflowRun"] = get("/repos/alice/repo/actions/runs")["workflow_runs"][0];
    for (const auto& d : documented) {
      if (d.kind != kind) continue;
      SCOPED_TRACE((kind == Kind::Gitea ? "Gitea " : "Forgejo ") + d.name);
      // Without this check, answers[d.name] below would insert a null answer for an unlisted
      // record.
      ASSERT_TRUE(answers.count(d.name));
      // These two fields may be absent; when the answer has them, they are expected like any
      // other.
      std::set<std::string> omittable = {"external_tracker", "external_wiki"};
      std::vector<std::string> keys;
      for (auto it = answers[d.name].begin(); it != answers[d.name].end(); ++it) keys.push_back(it.key());
      std::vector<std::string> want;
      for (const auto& f : core::Fields(d.fields)) {
        if (!omittable.count(f) || answers[d.name].contains(f)) want.push_back(f);
      }
      std::sort(keys.begin(), keys.end());
      // The comparison is exact, so an extra field fails the test as surely as a missing one.
      EXPECT_EQ(keys, want);
    }
  }
}

// The fake lives inside the checked block, and the request to an unsupported path must be reported
// as a nonfatal failure naming method and path.
TEST(FakeGiteaStrictnessTest, ARefusedRequestFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        FakeGitea fake;
        Call(fake.server(), "GET", "/api/v1/repos/alice/repo/pulls/1/files");
      },
      "request refused by the API: GET /api/v1/repos/alice/repo/pulls/1/files");
}

// A request with no credential is answered as the fake's default user.
TEST(FakeGiteaAnonymousTest, WithoutCredentialsEveryRequestIsTheDefaultUsers) {
  FakeGitea fake;
  auto a = Call(fake.server(), "GET", "/api/v1/user");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.json()["login"], FakeGitea::kDefaultUser);
}

}  // namespace
}  // namespace kov::testing
