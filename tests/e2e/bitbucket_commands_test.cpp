// The commands run as a user runs them, in a working copy whose origin is a
// fake Bitbucket Cloud repository: what is sent (credentials, paths,
// "next" paging), what is printed on standard output (table and JSON) and
// standard error, and the exit status.
#include <nlohmann/json.hpp>

#include <unistd.h>

#include "app/app.hpp"
#include "core/base64.hpp"
#include "core/writer.hpp"
#include "output/format.hpp"
#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// Fixture for the Bitbucket command tests. Most tests call seed() first; the others set up the
// fake themselves. The fixture keeps carol so that a test can compare her uuid with what is sent.
class BitbucketCommands : public ForgeE2E {
 protected:
  // bob/repo with an open pull request #1 (branch fix) and a declined one
  // #2, and issues #1 (new) and #2 (resolved); BITBUCKET_TOKEN logs in as
  // bob.
  void seed() {
    useBitbucket(bb);
    bb.addToken("bbtok", "bob");
    // Kept because the assign test expects carol's uuid, not her nickname, in the PUT body.
    carol = bb.addUser({.nickname = "carol", .displayName = "Carol C"});
    // This pull becomes #1, and the declined one below becomes #2. That is why a later `pr create`
    // reports #3. No target branch is given, yet the view test expects "main".
    bb.addPull("bob", "repo", {.title = "Fix the thing", .description = "Body text", .source = "fix",
                               .diff = "diff --git a/x b/x\n+1\n"});
    // The comment that `pr comments 1` must print.
    bb.addPullComment("bob", "repo", 1, "carol", "Nice");
    // A default `pr list` must hide this pull. With `-s closed` it is the only one listed, and its
    // state reads "closed".
    bb.addPull("bob", "repo", {.title = "Old work", .source = "old", .state = "DECLINED"});
    // State "new" counts as open: `issue list` sends the query `state = "new" OR state = "open"`.
    bb.addIssue("bob", "repo", {.title = "It breaks", .content = "Steps", .state = "new"});
    // Listed only with `-s closed`, and its state is reported as "closed".
    bb.addIssue("bob", "repo", {.title = "Fixed long ago", .state = "resolved"});
    alwaysSet("BITBUCKET_TOKEN=bbtok");
  }

  // Returns the requests from index `from` onward. For example, with 5 requests and from = 3 it
  // returns the last two. std::min makes a `from` past the end give an empty list instead of an
  // out-of-range iterator.
  Words since(std::size_t from) {
    auto all = sent(bb);
    // Iterator arithmetic needs a signed offset, so the size_t is converted.
    return Words(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  }

  FakeBitbucket bb;
  BBUser carol;
};

TEST_F(BitbucketCommands, PullRequestListInTableAndJSON) {
  seed();
  auto r = kov({"pr", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A table row holds number, title, author, branch and state, separated by tabs. The author and
  // branch columns are padded with spaces.
  EXPECT_TRUE(has(r.out, "1\tFix the thing\tbob   \tfix   \t● Open")) << r.out;
  EXPECT_FALSE(has(r.out, "Old work"));
  // In table mode, standard error carries only the success note once log lines are removed.
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull requests fetched\n");
  // One sign-in check, then one page of pulls. The results fit in a single page, so no "next" link
  // is followed.
  EXPECT_EQ(sent(bb), (Words{"GET /user", "GET /repositories/bob/repo/pullrequests/"}));
  EXPECT_EQ(bb.requests().back().param("state"), "OPEN");
  // The bearer token goes on every request, the sign-in check included.
  for (const auto& req : bb.requests()) EXPECT_EQ(req.header("Authorization"), "Bearer bbtok");

  auto j = kov({"pr", "ls", "-s", "closed", "-p=false", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto list = json::parse(j.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["Number"], 2);
  // Bitbucket's DECLINED state is reported as "closed".
  EXPECT_EQ(list[0]["State"], "closed");
  EXPECT_EQ(list[0]["Platform"], "bitbucket");
  // In JSON mode the success note is not written to standard error.
  EXPECT_EQ(withoutLogLines(j.err), "");
}


TEST_F(BitbucketCommands, ListsFollowNextAndStopAtTheLimit) {
  seed();
  // Adds 60 pulls, which makes 61 open ones. With -l 55 that takes a full page of 50 plus part of
  // a second page.
  for (int i = 0; i < 60; ++i) bb.addPull("bob", "repo", {.title = "More " + std::to_string(i), .source = "m"});
  auto r = kov({"pr", "list", "-l", "55", "-p=false", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Exactly 55 are printed, although the second page holds more. The extra items are cut at the
  // limit.
  EXPECT_EQ(json::parse(r.out).size(), 55u);
  // Two list requests: the second follows the "next" link instead of starting over.
  EXPECT_EQ(sent(bb), (Words{"GET /user", "GET /repositories/bob/repo/pullrequests/",
                             "GET /repositories/bob/repo/pullrequests/"}));
  auto reqs = bb.requests();
  // A page size of 50, not the 30 a default list asks for (see the URL in the authentication
  // test). The page size here depends on the limit.
  EXPECT_EQ(reqs[1].param("pagelen"), "50");
  EXPECT_EQ(reqs[2].param("page"), "2");

  // Issues: only the open ones, filtered by the API.
  auto i = kov({"issue", "list"});
  ASSERT_EQ(i.exitCode, 0) << i.err;
  EXPECT_TRUE(has(i.out, "It breaks")) << i.out;
  EXPECT_FALSE(has(i.out, "Fixed long ago")) << i.out;
  // The open filter is applied by the API through the q parameter, not by the client.
  EXPECT_EQ(bb.requests().back().param("q"), "(state = \"new\" OR state = \"open\")");
  auto closed = kov({"issue", "list", "-s", "closed", "-o", "json"});
  ASSERT_EQ(closed.exitCode, 0) << closed.err;
  auto list = json::parse(closed.out);
  ASSERT_EQ(list.size(), 1u);
  // A resolved issue is listed only with `-s closed` and is reported as "closed".
  EXPECT_EQ(list[0]["Title"], "Fixed long ago");
  EXPECT_EQ(list[0]["State"], "closed");
}

TEST_F(BitbucketCommands, PullRequestViewDiffAndComments) {
  seed();
  auto v = kov({"pr", "view", "1", "-o", "json"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  auto pr = json::parse(v.out);
  EXPECT_EQ(pr["Title"], "Fix the thing");
  EXPECT_EQ(pr["Body"], "Body text");
  EXPECT_EQ(pr["SourceBranch"], "fix");
  // The seeded pull named no target, and "main" is what the view reports.
  EXPECT_EQ(pr["TargetBranch"], "main");
  // The web address is on bitbucket.org, even though the API requests go to the fake.
  EXPECT_EQ(pr["URL"], "https://bitbucket.org/bob/repo/pull-requests/1");

  auto d = kov({"pr", "diff", "1"});
  ASSERT_EQ(d.exitCode, 0) << d.err;
  // The diff text is passed through unchanged.
  EXPECT_TRUE(has(d.out, "diff --git a/x b/x\n+1\n")) << d.out;

  auto c = kov({"pr", "comments", "1"});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  EXPECT_TRUE(has(c.out, "Nice")) << c.out;

  // Recording the count first lets since() show only the requests of the next run.
  auto before = bb.requests().size();
  auto add = kov({"pr", "comment", "1", "-b", "Thanks"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out, "✓ Comment added to PR #1\n");
  // The comment is posted right after the sign-in check, with no lookup of the pull first.
  EXPECT_EQ(since(before), (Words{"GET /user", "POST /repositories/bob/repo/pullrequests/1/comments"}));
  // The new comment's text is stored under content.raw.
  EXPECT_EQ(bb.pullComments("bob", "repo", 1).back()["content"]["raw"], "Thanks");
}

TEST_F(BitbucketCommands, PullRequestCreateMergeCloseAndReview) {
  seed();
  // The branch must exist in the fake before a pull can be created from it.
  bb.addBranch("bob", "repo", "feature");
  auto c = kov({"pr", "create", "-t", "New work", "-b", "Details", "-H", "feature", "-B", "main"});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  EXPECT_TRUE(has(c.out, "✓ Pull request created: https://bitbucket.org/bob/repo/pull-requests/3")) << c.out;
  // The create request names both branches under branch.name.
  auto body = bb.requests().back().json();
  EXPECT_EQ(body["source"]["branch"]["name"], "feature");
  EXPECT_EQ(body["destination"]["branch"]["name"], "main");

  // Review: carol is added as a reviewer; nobody approves.
  auto before = bb.requests().size();
  // carol is first resolved through /users/carol/. Then the pull is read, and the whole pull is
  // sent back with the reviewer added.
  auto rv = kov({"pr", "request-review", "3", "-r", "carol"});
  ASSERT_EQ(rv.exitCode, 0) << rv.err;
  EXPECT_EQ(rv.out, "✓ Review requested from carol for PR #3\n");
  EXPECT_EQ(since(before), (Words{"GET /user", "GET /users/carol/", "GET /repositories/bob/repo/pullrequests/3",
                                  "PUT /repositories/bob/repo/pullrequests/3"}));
  EXPECT_EQ(bb.pull("bob", "repo", 3)["reviewers"][0]["nickname"], "carol");
  // Requesting a review adds no approval.
  EXPECT_TRUE(bb.approvals("bob", "repo", 3).empty());

  // Squash merge, keeping the branch.
  auto m = kov({"pr", "merge", "3", "--squash", "--delete-branch=false", "-m", "Squashed", "-y"});
  ASSERT_EQ(m.exitCode, 0) << m.err;
  EXPECT_EQ(m.out, "✓ Pull request #3 merged using squash\n");
  // Squash is sent as merge_strategy, together with the commit message. --delete-branch=false
  // becomes close_source_branch false.
  EXPECT_EQ(bb.mergeRequest("bob", "repo", 3),
            json({{"merge_strategy", "squash"}, {"close_source_branch", false}, {"message", "Squashed"}}));
  // Because close_source_branch was false, the source branch is still there after the merge.
  EXPECT_TRUE(bb.hasBranch("bob", "repo", "feature"));

  // Rebase is refused before anything is sent.
  before = bb.requests().size();
  auto rb = kov({"pr", "merge", "1", "--rebase", "-y"});
  // Refused with exit status 1 after only the sign-in check. Pull #1 stays OPEN.
  EXPECT_EQ(rb.exitCode, 1);
  EXPECT_TRUE(has(errorText(rb.err), "Bitbucket does not support the rebase merge method")) << rb.err;
  EXPECT_EQ(since(before), (Words{"GET /user"}));
  EXPECT_EQ(bb.pull("bob", "repo", 1)["state"], "OPEN");

  auto cl = kov({"pr", "close", "1", "-y"});
  ASSERT_EQ(cl.exitCode, 0) << cl.err;
  EXPECT_EQ(cl.out, "✓ Pull request #1 closed\n");
  // Closing a pull declines it.
  EXPECT_EQ(bb.pull("bob", "repo", 1)["state"], "DECLINED");

  auto ro = kov({"pr", "reopen", "1"});
  // Reopening a pull is refused with exit status 1.
  EXPECT_EQ(ro.exitCode, 1);
  EXPECT_TRUE(has(errorText(ro.err), "Bitbucket does not support reopen pull request")) << ro.err;
}

TEST_F(BitbucketCommands, IssueViewCreateCloseAssignAndLabels) {
  seed();
  auto v = kov({"issue", "view", "1"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_TRUE(has(v.out, "It breaks")) << v.out;
  auto vj = kov({"issue", "view", "1", "-o", "json"});
  ASSERT_EQ(vj.exitCode, 0) << vj.err;
  // The issue's content is reported as Body.
  EXPECT_EQ(json::parse(vj.out)["Body"], "Steps");

  auto c = kov({"issue", "create", "-t", "New bug", "-b", "Broken", "-a", "carol"});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  // The new issue is #3, after the two seeded ones.
  EXPECT_TRUE(has(c.out, "https://bitbucket.org/bob/repo/issues/3")) << c.out;
  EXPECT_EQ(bb.issue("bob", "repo", 3)["assignee"]["nickname"], "carol");

  auto a = kov({"issue", "assign", "1", "carol"});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(bb.issue("bob", "repo", 1)["assignee"]["nickname"], "carol");
  // The assignee is sent by uuid, not by nickname.
  EXPECT_EQ(bb.requests().back().json(), json::parse(R"({"assignee":{"uuid":")" + carol.uuid + R"("}})"));
  auto clear = kov({"issue", "assign", "1", "--clear"});
  ASSERT_EQ(clear.exitCode, 0) << clear.err;
  // With --clear the assignee becomes null.
  EXPECT_TRUE(bb.issue("bob", "repo", 1)["assignee"].is_null());
  // A second assignee is refused. The message gives the count and both names, in the order they
  // were given.
  auto two = kov({"issue", "assign", "1", "carol", "bob"});
  EXPECT_EQ(two.exitCode, 1);
  EXPECT_TRUE(has(errorText(two.err), "a Bitbucket issue has one assignee; 2 were given (carol, bob)")) << two.err;

  // Setting labels on a Bitbucket issue is refused with exit status 1.
  auto l = kov({"issue", "labels", "1", "bug"});
  EXPECT_EQ(l.exitCode, 1);
  EXPECT_TRUE(has(errorText(l.err), "Bitbucket does not support set labels")) << l.err;

  auto cl = kov({"issue", "close", "1", "-y"});
  ASSERT_EQ(cl.exitCode, 0) << cl.err;
  // Closing an issue resolves it.
  EXPECT_EQ(bb.issue("bob", "repo", 1)["state"], "resolved");
  auto ro = kov({"issue", "reopen", "1"});
  ASSERT_EQ(ro.exitCode, 0) << ro.err;
  // Reopening sets the state back to "new", not "open".
  EXPECT_EQ(bb.issue("bob", "repo", 1)["state"], "new");
}

// There is no seed() and no BITBUCKET_TOKEN here. The only credential is the stored account "bob"
// with the password "app-secret".
TEST_F(BitbucketCommands, AppPasswordOfAStoredAccountGoesAsBasicAuth) {
  useBitbucket(bb);
  bb.addAppPassword("bob", "app-secret");
  bb.addPull("bob", "repo", {.title = "Fix", .source = "fix"});
  storeAccount("bob", "bob:app-secret", "bitbucket");
  auto r = kov({"pr", "list", "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out).size(), 1u);
  for (const auto& req : bb.requests()) {
    // Each request carries HTTP Basic auth: "Basic " plus the Base64 of "bob:app-secret".
    EXPECT_EQ(req.header("Authorization"), "Basic " + core::Base64Encode("bob:app-secret")) << req.path;
  }
  // The password never appears on standard error.
  EXPECT_FALSE(has(r.err, "app-secret"));
}

TEST_F(BitbucketCommands, ARefusedTokenIsTheAuthenticationError) {
  useBitbucket(bb);
  bb.addToken("good", "bob");
  bb.expectRefusals();
  // The token given here is not one the fake knows.
  auto r = kov({"pr", "list"}, "", {"BITBUCKET_TOKEN=expired"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has(errorText(r.err), "Error:")) << r.err;
  EXPECT_TRUE(has(errorText(r.err), "not authenticated")) << r.err;
  // The refused token's value is not echoed on standard error.
  EXPECT_FALSE(has(r.err, "expired"));
  // Only sign-in checks were sent. The pull list is never requested with a refused token.
  for (const auto& path : sent(bb)) EXPECT_EQ(path, "GET /user");

  // A token the API takes at first and refuses later: the authentication
  // error, after one retry by the runner.
  bb.failNext("GET", "/repositories/bob/repo/pullrequests", 401, "Token expired", 2);
  auto later = kov({"pr", "list"}, "", {"BITBUCKET_TOKEN=good"});
  EXPECT_EQ(later.exitCode, 1);
  // The error names the host, the method, the full URL with its query (pagelen=30&state=OPEN), the
  // status and the response body.
  EXPECT_TRUE(has(errorText(later.err), "auth error for bitbucket.org: GET http://" + host() +
                                            "/2.0/repositories/bob/repo/pullrequests/?pagelen=30&state=OPEN: "
                                            "401 Unauthorized: Token expired"))
      << later.err;
  EXPECT_EQ(later.out, "");
}

TEST_F(BitbucketCommands, NotFoundAndServerErrors) {
  seed();
  bb.expectRefusals();
  auto missing = kov({"pr", "view", "99"});
  EXPECT_EQ(missing.exitCode, 1);
  // A pull number the fake does not have ends in "resource not found", with exit status 1.
  EXPECT_TRUE(has(errorText(missing.err), "resource not found: unknown")) << missing.err;

  bb.failNext("GET", "/repositories/bob/repo/issues", 500, "Something broke");
  auto broken = kov({"issue", "list"});
  EXPECT_EQ(broken.exitCode, 1);
  // The status text and the body of the 500 are both shown.
  EXPECT_TRUE(has(errorText(broken.err), "500 Internal Server Error: Something broke")) << broken.err;
}


// There is no `ci` command yet: the application connects from the working
// copy as a command does, and the pipeline goes through the printers.
TEST_F(BitbucketCommands, AFailedPipelineIsShownAsFailed) {
  seed();
  // Two pipelines on main. The status must report the second, failed one.
  bb.addPipeline("bob", "repo", {.refName = "main"});
  auto failed = bb.addPipeline("bob", "repo", {.refName = "main", .result = "FAILED"});
  // The application runs inside this test process, so the token goes into this process's
  // environment.
  env.set("BITBUCKET_TOKEN", "bbtok");
  char buf[4096];
  // If getcwd fails, "/" is restored at the end instead.
  std::string old = ::getcwd(buf, sizeof buf) ? buf : "/";
  ASSERT_EQ(::chdir(repoDir().c_str()), 0);
  // Back restores the working directory when the test leaves this scope, even through a failing
  // ASSERT.
  struct Back {
    std::string dir;
    ~Back() { (void)::chdir(dir.c_str()); }
  } back{old};

  const core::Context ctx;
  auto a = app::NewForCLI(ctx);
  ASSERT_TRUE(a) << a.err().what();
  // DetectPlatform returns false when detection succeeds.
  ASSERT_FALSE((*a)->DetectPlatform());
  ASSERT_TRUE((*a)->GetAdapter());
  EXPECT_EQ((*a)->GetPlatform(), models::PlatformBitbucket);
  auto [owner, repo] = (*a)->GetOwnerRepo();
  EXPECT_EQ(owner + "/" + repo, "bob/repo");

  auto before = bb.requests().size();
  auto status = (*a)->GetAdapter()->CI()->Status(ctx, owner, repo, "main");
  ASSERT_TRUE(status) << status.err().what();
  // The status's ID is the pipeline's build number.
  EXPECT_EQ(status->ID, failed.buildNumber);
  EXPECT_EQ(status->Status, models::CIStatusFailure);
  // A single request: the adapter is already connected, so no sign-in check comes before it.
  EXPECT_EQ(since(before), (Words{"GET /repositories/bob/repo/pipelines/"}));

  struct Case {
    const char* format;
    std::string want;
  };
  for (const auto& c : {Case{"table", "Status:  ✗ Failure"}, Case{"json", "\"Status\": \"failure\""}}) {
    auto out = std::make_shared<core::StringWriter>();
    // Both printers are checked: the table shows the failure mark and the JSON output shows
    // "failure".
    output::NewPrinter(c.format, out, false)->PrintPipeline(*status);
    EXPECT_TRUE(has(out->str(), c.want)) << out->str();
    // The web address ends with the build number, not the UUID.
    EXPECT_TRUE(has(out->str(), "https://bitbucket.org/bob/repo/pipelines/results/" +
                                    std::to_string(failed.buildNumber)))
        << out->str();
    // Lower-casing makes the check catch "success" in any case.
    EXPECT_FALSE(has(core::ToLower(out->str()), "success")) << out->str();
  }

  // Stopping a running one names it by its UUID, braces and all.
  auto running = bb.addPipeline("bob", "repo", {.state = "IN_PROGRESS"});
  ASSERT_FALSE((*a)->GetAdapter()->CI()->Cancel(ctx, owner, repo, running.buildNumber));
  // rawPath keeps the percent-encoding. The UUID's braces are sent encoded, starting with %7B, as
  // checked on the next line.
  EXPECT_EQ(bb.requests().back().rawPath, "/repositories/bob/repo/pipelines/" + running.encodedUUID + "/stopPipeline");
  EXPECT_TRUE(running.encodedUUID.starts_with("%7B")) << running.encodedUUID;
}


// A remote on a host that only its name marks as Bitbucket. The general
// BITBUCKET_TOKEN is not for it; a token named for that host goes to the
// Bitbucket API (here BITBUCKET_API_BASE_URL's fake), never to an address
// made up from the remote's host.
TEST_F(BitbucketCommands, TheTokenGoesToTheBitbucketAPINotToTheRemotesHost) {
  // There is no useBitbucket here. Instead, origin is added by hand on a host that is not
  // bitbucket.org.
  bb.addToken("bbtok", "bob");
  bb.addRepo("bob", "repo");
  bb.addPull("bob", "repo", {.title = "Fix", .source = "fix"});
  const std::string remoteHost = "bitbucket.example.test";
  testing::Git({"-C", repoDir(), "remote", "add", "origin", "https://" + remoteHost + "/bob/repo.git"});
  const std::string api = "BITBUCKET_API_BASE_URL=" + bb.apiURL();

  // BITBUCKET_API_BASE_URL points the API at the fake.
  auto general = kov({"pr", "list"}, "", {"BITBUCKET_TOKEN=bbtok", api});
  EXPECT_EQ(general.exitCode, 1);
  // The general token is not used for that host. The run fails before any request is made.
  EXPECT_TRUE(has(errorText(general.err), "not authenticated with " + remoteHost)) << general.err;
  EXPECT_TRUE(bb.requests().empty());

  auto named = kov({"pr", "list", "-o", "json"}, "",
                   {"BITBUCKET_TOKEN_HOST_" + core::Base64URLEncode(remoteHost) + "=bbtok", api});
  ASSERT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(json::parse(named.out).size(), 1u);
  EXPECT_EQ(sent(bb), (Words{"GET /user", "GET /repositories/bob/repo/pullrequests/"}));
  for (const auto& req : bb.requests()) EXPECT_EQ(req.header("Authorization"), "Bearer bbtok");
}

// kov as git's credential helper with the Bitbucket token variables: the
// per-host variables before the general one, and a Bitbucket token for no
// other platform's host.
TEST_F(BitbucketCommands, CredentialHelperAnswersFromTheBitbucketVariables) {
  // Three ways of naming a token: general, per host with the Base64 host, and per host with the
  // host upper-cased and its dots and colon turned into underscores (bb2.corp.example:8443 becomes
  // BB2_CORP_EXAMPLE_8443).
  const Words vars = {"BITBUCKET_TOKEN=general",
                      "BITBUCKET_TOKEN_HOST_" + core::Base64URLEncode("bb.corp.example") + "=encoded",
                      "BITBUCKET_TOKEN_BB2_CORP_EXAMPLE_8443=upper"};
  struct Case {
    std::string host, want;
  };
  // github.com gets no answer at all, and the exit status is still 0.
  const Case cases[] = {
      {"bitbucket.org", "username=BITBUCKET_TOKEN\npassword=general\n"},
      {"bb.corp.example", "username=BITBUCKET_TOKEN\npassword=encoded\n"},
      {"bb2.corp.example:8443", "username=BITBUCKET_TOKEN\npassword=upper\n"},
      {"github.com", ""},
  };
  for (const auto& c : cases) {
    // Standard input is git's credential request: protocol and host lines, ending in a blank line.
    auto r = kov({"auth", "git-credential", "get"}, "protocol=https\nhost=" + c.host + "\n\n", vars);
    EXPECT_EQ(r.exitCode, 0) << c.host << r.err;
    EXPECT_EQ(r.out, c.want) << c.host;
    // No token value appears on standard error, whichever host was asked for.
    for (const char* secret : {"general", "encoded", "upper"}) EXPECT_FALSE(has(r.err, secret)) << c.host;
  }
}

}  // namespace
}  // namespace kov::testing
