/*
 * Drives a fake Bitbucket API over real HTTP and checks its answers against what the platform
 * documents. Each test gets a fresh FakeBitbucketTest fixture, which seeds users, tokens, an app
 * password and the repository bob/repo. Requests then go through get, send or all, which add the
 * "/2.0" prefix and bob's bearer token before handing off to Call. Tests cover credentials,
 * refusals and their error shape, paging and query filters, pull requests, redirects, pipelines,
 * multipart snippets, SSH keys, documented field sets, and the fake's strictness, failure
 * injection and request recording.
 */
#include "support/fake_bitbucket.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "core/strings.hpp"
#include "fakes/call.hpp"
#include "url/url.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// gtest constructs one fixture object per test, so each test starts from the seeded state below
// and none of the fake's state carries over between tests.
class FakeBitbucketTest : public ::testing::Test {
 protected:
  // bob gets a token and an app password but no addUser call, yet the tests use bob as a known
  // user; carol is added explicitly and kept for her uuid and accountId.
  FakeBitbucketTest() {
    // The returned BBUser is kept because later tests name carol by uuid or account id, and
    // nicknames are refused in those places.
    carol = fake.addUser({.nickname = "carol", .displayName = "Carol"});
    fake.addToken("bb-token", "bob");
    fake.addToken("carol-token", "carol");
    // The password holds a colon, so the ChecksCredentials case with it shows that Basic decoding
    // splits the user only at the first colon.
    fake.addAppPassword("bob", "app:pass");
    fake.addRepo("bob", "repo", {.description = "the repo", .language = "c++"});
  }
  // Authenticates every call as bob through the bearer token and sends no body.
  Answer get(const std::string& target) {
    return Call(fake.server(), "GET", "/2.0" + target, "", Auth("Bearer bb-token"));
  }
  // A null body becomes an empty request body; any other JSON is dumped and goes out as
  // application/json through Call's default.
  Answer send(const std::string& method, const std::string& target, const json& body) {
    return Call(fake.server(), method, "/2.0" + target, body.is_null() ? "" : body.dump(), Auth("Bearer bb-token"));
  }
  // Every value of a listing, following "next" from page to page.
  std::vector<json> all(const std::string& target, int* pages = nullptr) {
    std::vector<json> out;
    std::string next = "/2.0" + target;
    int n = 0;
    // The cap of 50 pages stops a chain of "next" links that never ends; n counts the pages
    // actually fetched.
    while (!next.empty() && n < 50) {
      auto a = Call(fake.server(), "GET", next, "", Auth("Bearer bb-token"));
      EXPECT_EQ(a.status, 200) << next << " " << a.body;
      // A failed page ends the walk and returns what was collected so far, after the EXPECT has
      // recorded the failure.
      if (a.status != 200) break;
      auto j = a.json();
      for (const auto& v : j["values"]) out.push_back(v);
      // "next" is an absolute URL, so the server's base URL is cut off to get a target Call can
      // send; fake.server().url() + "/2.0/repositories/bob/repo/issues/?page=2" becomes
      // "/2.0/repositories/bob/repo/issues/?page=2".
      next = j.contains("next") ? j["next"].get<std::string>().substr(fake.server().url().size()) : "";
      ++n;
    }
    // pages is optional; callers that only need the values pass nothing.
    if (pages) *pages = n;
    return out;
  }

  FakeBitbucket fake;
  // Filled in by the constructor body, not an initializer.
  BBUser carol;
};

// Bearer tokens and Basic app passwords are accepted; a token used as a Basic password and the
// "token" scheme are both refused.
TEST_F(FakeBitbucketTest, ChecksCredentials) {
  struct Case {
    std::string what;
    httplib::Headers headers;
    int status;
    std::string nickname;
  };
  std::vector<Case> cases = {
      {"bearer token", Auth("Bearer bb-token"), 200, "bob"},
      {"another bearer token", Auth("Bearer carol-token"), 200, "carol"},
      {"app password, colon in it", Basic("bob", "app:pass"), 200, "bob"},
      {"wrong app password", Basic("bob", "nope"), 401, ""},
      {"token as basic password", Basic("bob", "bb-token"), 401, ""},
      {"unknown token", Auth("Bearer nope"), 401, ""},
      {"token scheme of other platforms", Auth("token bb-token"), 401, ""},
      {"no credential", {}, 401, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sent through Call rather than get so that each case supplies its own headers, including none
    // at all.
    auto a = Call(fake.server(), "GET", "/2.0/user", "", c.headers);
    EXPECT_EQ(a.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(a.json()["nickname"], c.nickname);
      EXPECT_EQ(a.json()["type"], "user");
    } else {
      // Every refusal must carry type "error" and a string message, whatever the reason.
      EXPECT_EQ(a.json()["type"], "error");
      EXPECT_TRUE(a.json()["error"]["message"].is_string());
    }
  }
}

TEST_F(FakeBitbucketTest, RefusesWhatTheDescriptionDoesNotAllow) {
  // Without this, a refused request fails the test, as the strictness test below shows.
  fake.expectRefusals();
  // The branch exists so that the pull request missing a title, which names "fix" as its source,
  // is refused only for the title.
  fake.addBranch("bob", "repo", "fix");
  struct Case {
    std::string what, method, target;
    json body;
    int status;
    std::string message;
  };
  // A null body routes a case through get, so the GET cases pass nullptr; the "pullrequests/" and
  // "pipelines/" targets also exercise the trailing slash.
  std::vector<Case> cases = {
      {"unknown path", "GET", "/repositories/bob/repo/nothing", nullptr, 404, "Resource not found"},
      {"wrong method", "PATCH", "/repositories/bob/repo/pullrequests/1", json::object(), 405, "Method not allowed"},
      {"pull request without source",
       "POST",
       "/repositories/bob/repo/pullrequests/",
       {{"title", "T"}},
       400,
       "source.branch.name: This field is required."},
      {"pull request without title",
       "POST",
       "/repositories/bob/repo/pullrequests",
       {{"source", {{"branch", {{"name", "fix"}}}}}},
       400,
       "title: This field is required."},
      {"issue without title",
       "POST",
       "/repositories/bob/repo/issues",
       {{"content", {{"raw", "x"}}}},
       400,
       "title: This field is required."},
      {"comment without content", "POST", "/repositories/bob/repo/issues/1/comments", json::object(), 400,
       "content.raw: This field is required."},
      {"pipeline without target", "POST", "/repositories/bob/repo/pipelines/", json::object(), 400,
       "target: This field is required."},
      {"key without key", "POST", "/users/" + url::PathEscape(fake.uuidOf("bob")) + "/ssh-keys", {{"label", "k"}}, 400,
       "key: This field is required."},
      {"missing repository", "GET", "/repositories/bob/none", nullptr, 404, "Repository bob/none not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = c.body.is_null() ? get(c.target) : send(c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status) << a.body;
    EXPECT_EQ(a.json()["type"], "error");
    EXPECT_EQ(a.json()["error"]["message"], c.message);
  }
  // A trailing "/" is the same path.
  EXPECT_EQ(get("/repositories/bob/repo/").status, 200);
  // /users/ accepts a nickname here, while the SSH key paths refuse one.
  EXPECT_EQ(get("/users/carol/").json()["display_name"], "Carol");
}

// With 23 issues and the default page length of 10, the first page holds 10 values, a link to page
// 2 and no "previous".
TEST_F(FakeBitbucketTest, PagesAreFollowedThroughNext) {
  for (int k = 1; k <= 23; ++k) fake.addIssue("bob", "repo", {.title = "issue " + std::to_string(k)});
  auto first = get("/repositories/bob/repo/issues/").json();
  EXPECT_EQ(first["pagelen"], 10);
  EXPECT_EQ(first["size"], 23);
  EXPECT_EQ(first["page"], 1);
  EXPECT_EQ(first["values"].size(), 10u);
  // The link keeps the trailing slash of the request path and adds only the page number.
  EXPECT_EQ(first["next"], fake.server().url() + "/2.0/repositories/bob/repo/issues/?page=2");
  EXPECT_FALSE(first.contains("previous"));

  int pages = 0;
  // pagelen=5 splits 23 issues into pages of 5, 5, 5, 5 and 3, so the walk fetches five pages.
  auto values = all("/repositories/bob/repo/issues?pagelen=5", &pages);
  EXPECT_EQ(values.size(), 23u);
  EXPECT_EQ(pages, 5);
  // The last value is the last issue added, so listings run in creation order.
  EXPECT_EQ(values.back()["title"], "issue 23");
  // A requested page length above the limit is lowered to 100.
  EXPECT_EQ(get("/repositories/bob/repo/issues?pagelen=500").json()["pagelen"], 100);
  // Lowering the limit to 7 makes the same request of 500 come back with 7 values.
  fake.setMaxPagelen(7);
  EXPECT_EQ(get("/repositories/bob/repo/issues?pagelen=500").json()["values"].size(), 7u);
  // Pages are counted from 1, so page 0 is a bad request.
  EXPECT_EQ(get("/repositories/bob/repo/issues?page=0").status, 400);
}

// Four issues with distinct states; the queries mix OR, AND, parentheses, != and spaces around the
// operator.
TEST_F(FakeBitbucketTest, FiltersWithTheQueryLanguage) {
  fake.addIssue("bob", "repo", {.title = "a", .state = "new"});
  fake.addIssue("bob", "repo", {.title = "b", .state = "open"});
  fake.addIssue("bob", "repo", {.title = "c", .state = "resolved"});
  fake.addIssue("bob", "repo", {.title = "d", .state = "wontfix", .kind = "task"});
  // Collects the titles across every page; the query is escaped so quotes and spaces survive in
  // the URL.
  auto titles = [&](const std::string& q) {
    std::vector<std::string> out;
    for (const auto& v : all("/repositories/bob/repo/issues?q=" + url::QueryEscape(q))) out.push_back(v["title"]);
    return out;
  };
  using V = std::vector<std::string>;
  // Matches come back in creation order, so "a" precedes "b".
  EXPECT_EQ(titles("state=\"new\" OR state=\"open\""), (V{"a", "b"}));
  EXPECT_EQ(titles("(state != \"new\" AND state != \"open\")"), (V{"c", "d"}));
  EXPECT_EQ(titles("kind = \"task\""), (V{"d"}));
  // "is" is no operator of the query language, so the filter is refused rather than ignored.
  EXPECT_EQ(get("/repositories/bob/repo/issues?q=" + url::QueryEscape("state is new")).status, 400);
}

// With no author or destination given, the pull request is bob's against main and gets number 1,
// as its html link shows.
TEST_F(FakeBitbucketTest, PullRequestsMergeDeclineApproveAndReviewers) {
  auto id = fake.addPull("bob", "repo", {.title = "Fix", .source = "fix", .closeSourceBranch = false});
  std::string base = "/repositories/bob/repo/pullrequests/" + std::to_string(id);
  auto p = get(base).json();
  EXPECT_EQ(p["type"], "pullrequest");
  EXPECT_EQ(p["source"]["branch"]["name"], "fix");
  EXPECT_EQ(p["destination"]["branch"]["name"], "main");
  EXPECT_EQ(p["author"]["nickname"], "bob");
  EXPECT_EQ(p["links"]["html"]["href"], "https://bitbucket.org/bob/repo/pull-requests/1");

  // Reviewers are named by UUID or account id; a nickname is not enough.
  EXPECT_EQ(send("PUT", base, {{"reviewers", {{{"username", "carol"}}}}}).status, 400);
  // Adds a fresh user inline and names it by uuid, which is accepted.
  EXPECT_EQ(send("PUT", base, {{"reviewers", {{{"uuid", fake.addUser({.nickname = "bob2"}).uuid}}}}}).status, 200);
  auto withReviewer = send("PUT", base, {{"reviewers", {{{"uuid", carol.uuid}}}}});
  ASSERT_EQ(withReviewer.status, 200) << withReviewer.body;
  // carol is at index 0 after the earlier PUT named bob2, so each PUT replaces the reviewer list
  // rather than adding to it.
  EXPECT_EQ(withReviewer.json()["reviewers"][0]["nickname"], "carol");
  // Account ids are an accepted form, so this refusal comes from naming the author as a reviewer.
  EXPECT_EQ(send("PUT", base, {{"reviewers", {{{"account_id", p["author"]["account_id"]}}}}}).status, 400);

  // Sent through Call because the approval must come from carol's token, not bob's.
  auto approve = Call(fake.server(), "POST", "/2.0" + base + "/approve", "", Auth("Bearer carol-token"));
  EXPECT_EQ(approve.status, 200);
  EXPECT_EQ(approve.json()["approved"], true);
  // Approvals are recorded by nickname.
  EXPECT_EQ(fake.approvals("bob", "repo", id), std::vector<std::string>{"carol"});

  // The rebase strategy is refused.
  EXPECT_EQ(send("POST", base + "/merge", {{"merge_strategy", "rebase"}}).status, 400);
  // close_source_branch true in the merge request takes over from the pull request's own false, so
  // the branch "fix" is gone afterwards.
  auto merged =
      send("POST", base + "/merge", {{"merge_strategy", "squash"}, {"close_source_branch", true}, {"message", "m"}});
  ASSERT_EQ(merged.status, 200) << merged.body;
  EXPECT_EQ(merged.json()["state"], "MERGED");
  // The fake keeps the merge request body exactly as sent.
  EXPECT_EQ(fake.mergeRequest("bob", "repo", id),
            (json{{"merge_strategy", "squash"}, {"close_source_branch", true}, {"message", "m"}}));
  EXPECT_FALSE(fake.hasBranch("bob", "repo", "fix"));
  // Merging an already merged pull request is refused.
  EXPECT_EQ(send("POST", base + "/merge", json::object()).status, 400);

  auto other = fake.addPull("bob", "repo", {.title = "Other", .source = "other"});
  // A null body makes send post an empty body.
  auto declined = send("POST", "/repositories/bob/repo/pullrequests/" + std::to_string(other) + "/decline", nullptr);
  EXPECT_EQ(declined.json()["state"], "DECLINED");
  // With no state given, the listing shows only open pull requests, and both are now closed.
  auto open = all("/repositories/bob/repo/pullrequests/");
  EXPECT_TRUE(open.empty());
  // A repeated state parameter widens the filter to both states.
  EXPECT_EQ(all("/repositories/bob/repo/pullrequests?state=MERGED&state=DECLINED").size(), 2u);
  // An unknown state name is a bad request.
  EXPECT_EQ(get("/repositories/bob/repo/pullrequests?state=gone").status, 400);
}

TEST_F(FakeBitbucketTest, DiffAnswersThroughARedirect) {
  auto id = fake.addPull("bob", "repo", {.title = "Fix", .source = "fix", .diff = "diff --git a/x b/x\n+new\n"});
  auto target = "/2.0/repositories/bob/repo/pullrequests/" + std::to_string(id) + "/diff";
  auto redirect = Call(fake.server(), "GET", target, "", Auth("Bearer bb-token"));
  EXPECT_EQ(redirect.status, 302);
  // rfind with position 0 tests for a prefix: the Location must start with the API URL and the
  // repository's diff path.
  EXPECT_EQ(redirect.header("Location").rfind(fake.apiURL() + "/repositories/bob/repo/diff/", 0), 0u);
  // The last argument turns on redirect following, so this call lands on the diff itself.
  auto followed = Call(fake.server(), "GET", target, "", Auth("Bearer bb-token"), true);
  EXPECT_EQ(followed.status, 200) << followed.body << redirect.header("Location");
  EXPECT_EQ(followed.body, "diff --git a/x b/x\n+new\n");
}

TEST_F(FakeBitbucketTest, PipelinesByUUIDInBracesWithStepsAndLogs) {
  // An empty description gives a pipeline with default values, including the ref "main" and a
  // successful result.
  auto ok = fake.addPipeline("bob", "repo", {});
  auto failed = fake.addPipeline(
      "bob", "repo", {.result = "FAILED", .steps = {{.name = "Test", .result = "FAILED", .log = "boom\n"}, {}}});
  auto running =
      fake.addPipeline("bob", "repo", {.refName = "dev", .state = "IN_PROGRESS", .steps = {{.state = "IN_PROGRESS"}}});
  // Build numbers follow the order pipelines are added, so the second is 2.
  EXPECT_EQ(failed.buildNumber, 2);
  // The UUID is in braces, and "%7B" is the percent-encoded "{", so encodedUUID is ready for a
  // path.
  EXPECT_EQ(failed.encodedUUID.substr(0, 3), "%7B");

  std::string base = "/repositories/bob/repo/pipelines/";
  auto byUUID = get(base + failed.encodedUUID).json();
  EXPECT_EQ(byUUID["uuid"], failed.uuid);
  // A finished pipeline reports state COMPLETED, with FAILED as its result.
  EXPECT_EQ(byUUID["state"]["name"], "COMPLETED");
  EXPECT_EQ(byUUID["state"]["result"]["name"], "FAILED");
  EXPECT_EQ(byUUID["target"]["ref_name"], "main");
  // The plain build number is also accepted as the pipeline's id.
  EXPECT_EQ(get(base + "2").json()["uuid"], failed.uuid);
  EXPECT_EQ(get(base + running.encodedUUID).json()["state"]["stage"]["name"], "RUNNING");
  // A running pipeline leaves completed_on out.
  EXPECT_FALSE(get(base + running.encodedUUID).json().contains("completed_on"));

  auto steps = all(base + failed.encodedUUID + "/steps/");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]["name"], "Test");
  // The step uuid is braced too, so it is escaped before going into the path.
  auto log = get(base + failed.encodedUUID + "/steps/" + url::PathEscape(steps[0]["uuid"].get<std::string>()) + "/log");
  EXPECT_EQ(log.status, 200);
  EXPECT_EQ(log.body, "boom\n");

  // Stopping a pipeline that has finished is refused; stopping the running one answers 204 and
  // marks it STOPPED.
  EXPECT_EQ(send("POST", base + ok.encodedUUID + "/stopPipeline", json::object()).status, 400);
  EXPECT_EQ(send("POST", base + running.encodedUUID + "/stopPipeline", json::object()).status, 204);
  EXPECT_EQ(fake.pipeline("bob", "repo", running.buildNumber)["state"]["result"]["name"], "STOPPED");

  // A trigger on an existing branch creates build 4, after the three added above, in state
  // PENDING.
  auto triggered =
      send("POST", base, {{"target", {{"type", "pipeline_ref_target"}, {"ref_type", "branch"}, {"ref_name", "main"}}}});
  ASSERT_EQ(triggered.status, 201) << triggered.body;
  EXPECT_EQ(triggered.json()["build_number"], 4);
  EXPECT_EQ(triggered.json()["state"]["name"], "PENDING");
  // A ref_name naming a branch that does not exist is refused.
  EXPECT_EQ(
      send("POST", base, {{"target", {{"type", "pipeline_ref_target"}, {"ref_type", "branch"}, {"ref_name", "nope"}}}})
          .status,
      400);
  auto listed = all(base);
  ASSERT_EQ(listed.size(), 4u);
  // The default listing is in build order; sort=-created_on reverses it, putting build 4 first.
  EXPECT_EQ(listed[0]["build_number"], 1);
  EXPECT_EQ(all(base + "?sort=-created_on")[0]["build_number"], 4);
}

TEST_F(FakeBitbucketTest, SnippetsAreCreatedFromAMultipartForm) {
  // The multipart body is built by hand; each part ends with CRLF before the next boundary, and
  // the closing boundary ends in "--".
  std::string boundary = "XyZ123";
  std::string body;
  // Appends one plain form field with its CRLF-delimited headers and value.
  auto field = [&](const std::string& name, const std::string& value) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  };
  field("title", "My snippet");
  field("is_private", "true");
  field("scm", "git");
  // The file part carries a filename, which becomes the snippet's file name.
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"hello.py\"\r\n" +
          std::string("Content-Type: application/octet-stream\r\n\r\nprint('hi')\n\r\n");
  body += "--" + boundary + "--\r\n";
  httplib::Headers h = Auth("Bearer bb-token");
  // Call takes the Content-Type out of the headers and uses it as the body's type, so the form is
  // not sent as application/json.
  h.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
  auto a = Call(fake.server(), "POST", "/2.0/snippets/bob", body, h);
  ASSERT_EQ(a.status, 201) << a.body;
  std::string id = a.json()["id"];
  EXPECT_EQ(a.json()["title"], "My snippet");
  EXPECT_EQ(a.json()["is_private"], true);
  EXPECT_TRUE(a.json()["files"].contains("hello.py"));
  // The CRLF before the next boundary is a delimiter, so the stored file ends at the newline
  // inside the content.
  EXPECT_EQ(fake.snippetFiles("bob", id), (std::map<std::string, std::string>{{"hello.py", "print('hi')\n"}}));

  EXPECT_EQ(all("/snippets/bob?role=owner").size(), 1u);
  // The snippet shows up both in bob's workspace and in the listing without a workspace.
  EXPECT_EQ(all("/snippets?role=owner").size(), 1u);
  // Another user sees neither the private snippet nor may create in bob's workspace.
  EXPECT_EQ(Call(fake.server(), "GET", "/2.0/snippets/bob/" + id, "", Auth("Bearer carol-token")).status, 403);
  EXPECT_EQ(Call(fake.server(), "POST", "/2.0/snippets/bob", body,
                 [&] {
                   httplib::Headers c = Auth("Bearer carol-token");
                   c.emplace("Content-Type", "multipart/form-data; boundary=" + boundary);
                   return c;
                 }())
                .status,
            403);
  EXPECT_EQ(Call(fake.server(), "DELETE", "/2.0/snippets/bob/" + id, "", Auth("Bearer bb-token")).status, 204);
  // After deletion the fake has no snippet under that id and answers with null.
  EXPECT_TRUE(fake.snippet("bob", id).is_null());
}

TEST_F(FakeBitbucketTest, SSHKeysPageByTenAndDeleteByUUID) {
  // Eleven keys make the list one longer than a page of ten.
  for (int k = 1; k <= 11; ++k) {
    fake.addSSHKey("bob", "key " + std::to_string(k),
                   "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKey" + std::to_string(k) + " bob@host");
  }
  const std::string bobKeys = "/users/" + url::PathEscape(fake.uuidOf("bob")) + "/ssh-keys";
  auto first = get(bobKeys).json();
  EXPECT_EQ(first["values"].size(), 10u);
  ASSERT_TRUE(first.contains("next"));
  auto keys = all(bobKeys);
  ASSERT_EQ(keys.size(), 11u);
  EXPECT_EQ(keys[10]["label"], "key 11");
  // The trailing comment of the key is split off into "comment", and "key" keeps only the type and
  // the data.
  EXPECT_EQ(keys[10]["comment"], "bob@host");
  EXPECT_EQ(keys[10]["key"], "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKey11");

  std::string uuid = keys[10]["uuid"];
  // The key of another user is out of reach; the user is named by UUID or
  // account id, never by nickname.
  EXPECT_EQ(
      Call(fake.server(), "DELETE", "/2.0" + bobKeys + "/" + url::PathEscape(uuid), "", Auth("Bearer carol-token")).status,
      403);
  // A nickname in the user segment is not found, while the account id of the same user is.
  EXPECT_EQ(get("/users/bob/ssh-keys").status, 404);
  std::string account = url::PathEscape(get("/user").json()["account_id"].get<std::string>());
  EXPECT_EQ(get("/users/" + account + "/ssh-keys").status, 200);
  std::string me = url::PathEscape(get("/user").json()["uuid"].get<std::string>());
  // Deleting through one's own uuid path works.
  EXPECT_EQ(send("DELETE", "/users/" + me + "/ssh-keys/" + url::PathEscape(uuid), nullptr).status, 204);
  EXPECT_EQ(fake.sshKeys("bob").size(), 10u);
  // The first key's data is already registered, so adding it again is refused.
  EXPECT_EQ(send("POST", bobKeys, {{"key", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKey1"}}).status, 400);
  EXPECT_EQ(send("POST", bobKeys, {{"key", "garbage"}}).status, 400);
  // bob may not add a key to carol's account; the same request with carol's token succeeds and
  // names her as the owner.
  auto added = send("POST", "/users/" + url::PathEscape(carol.uuid) + "/ssh-keys", {{"key", "ssh-rsa AAAAB3Nza new"}});
  EXPECT_EQ(added.status, 403);
  auto mine = Call(fake.server(), "POST", "/2.0/users/" + url::PathEscape(carol.uuid) + "/ssh-keys",
                   json{{"key", "ssh-rsa AAAAB3Nza new"}, {"label", "c"}}.dump(), Auth("Bearer carol-token"));
  EXPECT_EQ(mine.status, 201);
  EXPECT_EQ(mine.json()["owner"]["nickname"], "carol");
}

TEST_F(FakeBitbucketTest, RepositoriesWorkspacesCommitsAndIssues) {
  // A team workspace with bob as member; its repository reports owner type "team".
  fake.addWorkspace("team", "The Team", {"bob"});
  fake.addRepo("team", "tool", {.project = "Tools"});
  auto tool = get("/repositories/team/tool").json();
  EXPECT_EQ(tool["owner"]["type"], "team");
  EXPECT_EQ(tool["owner"]["username"], "team");
  EXPECT_EQ(tool["project"]["name"], "Tools");
  EXPECT_EQ(tool["mainbranch"]["name"], "main");
  // The clone links list ssh second.
  EXPECT_EQ(tool["links"]["clone"][1]["name"], "ssh");
  EXPECT_EQ(get("/repositories/bob/repo").json()["owner"]["nickname"], "bob");

  std::vector<std::string> slugs;
  for (const auto& w : all("/workspaces")) slugs.push_back(w["slug"]);
  // bob's own workspace is listed ahead of the team.
  EXPECT_EQ(slugs, (std::vector<std::string>{"bob", "team"}));
  // Creating a repository answers 200 here, not 201.
  EXPECT_EQ(send("POST", "/repositories/team/new", {{"is_private", true}}).status, 200);
  // A second create at the same slug, this time with an empty body, is refused.
  EXPECT_EQ(send("POST", "/repositories/team/new", json::object()).status, 400);
  // Sent with carol's token, so the fork is hers; the answer names team/tool as its parent.
  auto fork = Call(fake.server(), "POST", "/2.0/repositories/team/tool/forks", "{}", Auth("Bearer carol-token"));
  EXPECT_EQ(fork.status, 201);
  EXPECT_EQ(fork.json()["parent"]["full_name"], "team/tool");

  fake.addCommit("team", "tool", "carol", "first");
  fake.addCommit("team", "tool", "bob", "second");
  auto commits = all("/repositories/team/tool/commits/");
  ASSERT_EQ(commits.size(), 2u);
  // Commits come newest first, so the one added last leads.
  EXPECT_EQ(commits[0]["message"], "second");
  EXPECT_EQ(commits[0]["author"]["user"]["nickname"], "bob");
  EXPECT_TRUE(commits[0]["author"]["raw"].is_string());

  auto issue = send("POST", "/repositories/team/tool/issues", {{"title", "Bug"}, {"content", {{"raw", "broken"}}}});
  ASSERT_EQ(issue.status, 201);
  // A new issue starts in state "new" with no assignee.
  EXPECT_EQ(issue.json()["state"], "new");
  EXPECT_EQ(issue.json()["content"]["raw"], "broken");
  EXPECT_TRUE(issue.json()["assignee"].is_null());
  std::string path = "/repositories/team/tool/issues/" + std::to_string(issue.json()["id"].get<std::int64_t>());
  // "done" is no issue state, and an assignee uuid that matches no user is refused.
  EXPECT_EQ(send("PUT", path, {{"state", "done"}}).status, 400);
  EXPECT_EQ(send("PUT", path, {{"assignee", {{"uuid", "{nobody}"}}}}).status, 400);
  // Both state and assignee change in one PUT; the assignee may be named by account id.
  auto resolved = send("PUT", path, {{"state", "resolved"}, {"assignee", {{"account_id", carol.accountId}}}});
  EXPECT_EQ(resolved.status, 200);
  EXPECT_EQ(resolved.json()["state"], "resolved");
  EXPECT_EQ(resolved.json()["assignee"]["nickname"], "carol");
  // A new issue comment is answered with its Location and no body.
  auto comment = send("POST", path + "/comments", {{"content", {{"raw", "thanks"}}}});
  EXPECT_EQ(comment.status, 201);
  EXPECT_EQ(comment.body, "");
  auto made = all(path + "/comments");
  EXPECT_EQ(made[0]["content"]["raw"], "thanks");
  // The Location header is the same URL the listing gives as the comment's self link.
  EXPECT_EQ(comment.header("Location"), made[0]["links"]["self"]["href"]);

  // An unknown main branch refuses the whole update; the next PUT shows the description can still
  // be set on its own.
  auto updated =
      send("PUT", "/repositories/team/tool", {{"description", "better"}, {"mainbranch", {{"name", "nope"}}}});
  EXPECT_EQ(updated.status, 400);
  EXPECT_EQ(send("PUT", "/repositories/team/tool", {{"description", "better"}}).json()["description"], "better");

  fake.addRepo("team", "quiet", {.hasIssues = false});
  // A repository created with hasIssues false has no issues endpoint.
  EXPECT_EQ(get("/repositories/team/quiet/issues").status, 404);
}

// The fields of each object, as the published description lists them. The
// API leaves some out when they do not apply (the next page of the last
// page, the parent of a repository that is no fork, the completion of a
// pipeline still running, the "username" accounts no longer show).
TEST_F(FakeBitbucketTest, AnswersCarryTheDocumentedFieldsOfEachObject) {
  // Each field list is space-separated; the checks below split it with core::Fields.
  std::vector<std::pair<std::string, std::string>> documented = {
      {"user",
       "account_id account_status created_on display_name has_2fa_enabled is_staff links nickname type username uuid "
       "website"},
      {"workspace", "created_on is_private links name slug type updated_on uuid"},
      {"repository",
       "created_on description fork_policy full_name has_issues has_wiki is_private language links mainbranch name "
       "owner parent project scm size type updated_on uuid"},
      {"pullrequest",
       "author close_source_branch closed_by comment_count created_on destination id links merge_commit participants "
       "reason rendered reviewers source state summary task_count title type updated_on"},
      {"issue",
       "assignee component content created_on edited_on id kind links milestone priority reporter repository state "
       "title type updated_on version votes"},
      {"pullrequest_comment", "content created_on deleted id inline links parent pullrequest type updated_on user"},
      {"issue_comment", "content created_on deleted id inline issue links parent type updated_on user"},
      {"pipeline",
       "build_number build_seconds_used completed_on created_on creator repository state target trigger type uuid"},
      {"pipeline_step", "completed_on image script_commands setup_commands started_on state type uuid"},
      {"snippet", "created_on creator id is_private owner scm title type updated_on"},
      {"ssh_account_key", "comment created_on key label last_used links owner type uuid"},
      {"commit", "author date hash message parents participants repository summary type"},
      {"participant", "approved participated_on role state type user"},
      {"paginated_pullrequests", "next page pagelen previous size values"},
      {"pipeline_ref_target", "commit ref_name ref_type selector type"},
  };
  // These fields are not required; "parent" and "previous" are checked after the loop on answers
  // that must have them.
  std::set<std::string> omittable = {"username", "parent", "inline", "next", "previous"};
  fake.addWorkspace("team", "Team", {"bob"});
  fake.addRepo("team", "tool");
  // The fork supplies the repository answer, so it carries "parent".
  auto forked = send("POST", "/repositories/team/tool/forks", json::object()).json();
  auto id = fake.addPull("bob", "repo", {.title = "P", .source = "fix"});
  fake.addPullComment("bob", "repo", id, "carol", "nice");
  auto issue = fake.addIssue("bob", "repo", {.title = "I"});
  fake.addIssueComment("bob", "repo", issue, "carol", "same here");
  // The pipeline is added with defaults, so it has finished and its answer includes completed_on.
  auto pipeline = fake.addPipeline("bob", "repo", {});
  fake.addSnippet({.title = "S", .files = {{"a.txt", "a"}}});
  fake.addSSHKey("bob", "k", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKey bob@host");
  fake.addCommit("bob", "repo", "bob", "first");
  // Twelve more pull requests make thirteen, so page 2 of the listing exists and carries
  // "previous".
  for (int k = 0; k < 12; ++k) fake.addPull("bob", "repo", {.title = "more", .source = "b" + std::to_string(k)});
  std::string p = "/repositories/bob/repo/";
  // The participant comes from carol's approval of pull request 1.
  std::map<std::string, json> answers = {
      {"user", get("/user").json()},
      {"workspace", get("/workspaces/team").json()},
      {"repository", forked},
      {"pullrequest", get(p + "pullrequests/1").json()},
      {"issue", get(p + "issues/1").json()},
      {"pullrequest_comment", get(p + "pullrequests/1/comments").json()["values"][0]},
      {"issue_comment", get(p + "issues/1/comments").json()["values"][0]},
      {"pipeline", get(p + "pipelines/" + pipeline.encodedUUID).json()},
      {"pipeline_step", get(p + "pipelines/" + pipeline.encodedUUID + "/steps").json()["values"][0]},
      {"snippet", get("/snippets/bob").json()["values"][0]},
      {"ssh_account_key", get("/users/" + url::PathEscape(fake.uuidOf("bob")) + "/ssh-keys").json()["values"][0]},
      {"commit", get(p + "commits").json()["values"][0]},
      {"participant",
       Call(fake.server(), "POST", "/2.0" + p + "pullrequests/1/approve", "", Auth("Bearer carol-token")).json()},
      {"paginated_pullrequests", get(p + "pullrequests?page=2").json()},
      {"pipeline_ref_target", get(p + "pipelines/" + pipeline.encodedUUID).json()["target"]},
  };
  for (const auto& [name, fields] : documented) {
    SCOPED_TRACE(name);
    for (const auto& f : core::Fields(fields)) {
      // Presence is checked, not an exact match, so extra fields pass here.
      if (!omittable.count(f)) EXPECT_TRUE(answers[name].contains(f)) << f;
    }
  }
  EXPECT_TRUE(answers["repository"].contains("parent"));
  EXPECT_TRUE(answers["paginated_pullrequests"].contains("previous"));
}

// The fake lives inside the checked block, so a refusal reported for it counts within that block;
// the POST lacks a source branch and no refusals are expected.
TEST(FakeBitbucketStrictnessTest, ARefusedRequestFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        FakeBitbucket fake;
        Call(fake.server(), "POST", "/2.0/repositories/bob/repo/pullrequests", R"({"title":"no source"})");
      },
      "request refused by the API: POST /2.0/repositories/bob/repo/pullrequests");
}

TEST_F(FakeBitbucketTest, FailNextAndRecordedRequests) {
  // The injected failure is keyed on "/user", but the request goes to "/user/" and still hits it,
  // as a trailing slash names the same path.
  fake.failNext("GET", "/user", 429, "Rate limit for this resource has been exceeded");
  auto a = get("/user/");
  EXPECT_EQ(a.status, 429);
  EXPECT_EQ(a.json()["error"]["message"], "Rate limit for this resource has been exceeded");
  // The injected failure is used up once, so the next request answers normally.
  EXPECT_EQ(get("/user").status, 200);
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Recorded paths are stored without the "/2.0" prefix, with the trailing slash as sent.
  EXPECT_EQ(reqs[0].path, "/user/");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer bb-token");
}

}  // namespace
}  // namespace kov::testing
