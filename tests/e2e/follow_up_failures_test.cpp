// Commands whose main change happens before a follow-up call, run against
// the fake GitHub: a merge whose branch cannot be deleted is still a merge,
// a fork's branch is never deleted, and a creation whose follow-up fails
// names what exists and is never sent a second time, even when the
// follow-up is refused with 401 (which otherwise makes kov retry the whole
// command).
#include "core/gofmt.hpp"
#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

class FollowUpFailures : public ForgeE2E {
 protected:
  // o/r with an open pull request #1 from branch fix; a stored account, so
  // that a 401 could start the runner's recovery.
  void SetUp() override {
    useGitHub(gh);
    gh.addToken("ghp_stored", "octocat");
    gh.addUser({.login = "alice"});
    gh.addUser({.login = "bob"});
    storeAccount("octocat", "ghp_stored", "github");
    gh.addPull("o", "r", {.title = "Fix the thing", .head = "fix"});
  }

  FakeGitHub gh;
};

TEST_F(FollowUpFailures, AForkPullRequestIsMergedWithItsBranchUntouched) {
  auto n = gh.addPull("o", "r", {.title = "From a fork", .head = "patch", .author = "alice", .headRepo = "alice/r"});
  auto r = kov({"pr", "merge", std::to_string(n), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Pull request #2 merged using merge\n");
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull request merged\n");
  EXPECT_EQ(gh.pull("o", "r", n)["merged"], true);
  EXPECT_TRUE(gh.hasBranch("alice", "r", "patch"));
  for (const auto& req : gh.requests()) EXPECT_NE(req.method, "DELETE") << req.path;
}

TEST_F(FollowUpFailures, ARefusedBranchDeletionLeavesTheMergeReportedAsDone) {
  struct Case {
    int status;
    std::string message;
  };
  const Case cases[] = {
      {403, "Resource not accessible by integration"},
      {401, "Bad credentials"},
      {500, "Server Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto n = gh.addPull("o", "r", {.title = "More", .head = "more-" + std::to_string(c.status)});
    std::string ref = "/repos/o/r/git/refs/heads/more-" + std::to_string(c.status);
    gh.failNext("DELETE", ref, c.status, c.message);
    auto before = gh.requests().size();

    auto r = kov({"pr", "merge", std::to_string(n), "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "✓ Pull request #" + std::to_string(n) + " merged using merge\n");
    auto err = plain(withoutLogLines(r.err));
    EXPECT_EQ(err.rfind("✓ Pull request merged\nWarning: pull request #" + std::to_string(n) +
                            " was merged, but its branch \"more-" + std::to_string(c.status) +
                            "\" was kept: deleting it failed: ",
                        0),
              0u)
        << err;
    EXPECT_TRUE(has(err, c.message)) << err;
    EXPECT_FALSE(has(r.err, "attempting recovery")) << r.err;
    EXPECT_EQ(gh.pull("o", "r", n)["merged"], true);
    EXPECT_TRUE(gh.hasBranch("o", "r", "more-" + std::to_string(c.status)));
    // One merge, one deletion attempt.
    int puts = 0, deletes = 0;
    auto all = gh.requests();
    for (auto i = before; i < all.size(); ++i) {
      puts += all[i].method == "PUT";
      deletes += all[i].method == "DELETE" && all[i].path == ref;
    }
    EXPECT_EQ(puts, 1);
    EXPECT_EQ(deletes, 1);
  }
}

TEST_F(FollowUpFailures, ACreationWhoseFollowUpFailsIsNamedAndNeverSentAgain) {
  struct Case {
    const char* name;
    std::string method, path;  // the follow-up that fails; %d: the new pull request's number
    int status;
    std::string says;  // after "pull request #N was created (URL), but "
    std::string message = "";  // the error body's message (default: the status text)
  };
  const Case cases[] = {
      {"reviewers refused", "POST", "/repos/o/r/pulls/%d/requested_reviewers", 422, "requesting reviews failed: "},
      {"reviewers answered 401", "POST", "/repos/o/r/pulls/%d/requested_reviewers", 401,
       "requesting reviews failed: "},
      {"reviewers refused in words that count as a refused login", "POST", "/repos/o/r/pulls/%d/requested_reviewers",
       403, "requesting reviews failed: ", "Unauthorized: the token was revoked (401)"},
      {"labels answered 401", "PATCH", "/repos/o/r/issues/%d", 401,
       "setting labels, assignees and milestone failed: "},
      {"reading it back answered 401", "GET", "/repos/o/r/pulls/%d", 401, "reading it back failed: "},
  };
  std::int64_t number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    gh.failNext(c.method, core::Sprintf(c.path, number), c.status, c.message);
    auto posts = gh.server().requestsTo("POST", "/api/v3/repos/o/r/pulls").size();

    auto r = kov({"pr", "create", "-t", "Add feature", "-H", "feature", "-B", "main", "-L", "bug", "-r", "bob"});
    EXPECT_EQ(r.exitCode, 1);
    auto text = errorText(r.err);
    EXPECT_TRUE(has(text, core::Sprintf("pull request #%d was created (https://github.com/o/r/pull/%d), but ", number,
                                        number) +
                              c.says))
        << text;
    EXPECT_FALSE(has(r.err, "attempting recovery")) << r.err;
    EXPECT_FALSE(has(r.err, "automatic auth sync")) << r.err;
    EXPECT_EQ(gh.server().requestsTo("POST", "/api/v3/repos/o/r/pulls").size(), posts + 1);
    EXPECT_EQ(gh.pull("o", "r", number)["title"], "Add feature");
  }
  // No recovery ran: git was never given the stored account.
  EXPECT_EQ(gitConfigValue("credential.https://" + host() + ".helper"), "");
}

// A comment refused while closing: the close goes on and the command
// succeeds, so the comment's failure line is the one place that says why:
// the server's reason stands on it, on one line, masked, and cut short
// when long.
TEST_F(FollowUpFailures, ARefusedCommentSaysWhyOnItsLineAndTheCloseGoesOn) {
  const std::string comments = "/repos/o/r/issues/%d/comments";
  const std::string request = "POST " + gh.apiURL() + "/repos/o/r/issues/%d/comments: 403 ";
  std::string long_;
  while (long_.size() < 5000) long_ += "Must have admin rights to Repository. ";
  struct Case {
    const char* name;
    std::string message;  // the error body's message
    std::string line;     // the comment's failure line after the request
  };
  const Case cases[] = {
      {"a reason", "Must have admin rights to Repository.", "Must have admin rights to Repository. []"},
      {"a reason that merely contains 401", "Ticket #4012 is closed: 401 comments already",
       "Ticket #4012 is closed: 401 comments already []"},
      {"a reason over lines, with the token", "Refused:\nghp_stored is read-only\there",
       "Refused: **** is read-only here []"},
      {"a reason of many kilobytes", long_, ""},
  };
  int branch = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = gh.addPull("o", "r", {.title = c.name, .head = "close-" + std::to_string(++branch)});
    gh.failNext("POST", core::Sprintf(comments, n), 403, c.message);

    auto r = kov({"pr", "close", std::to_string(n), "-y", "-c", "Closing"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto err = plain(withoutLogLines(r.err));
    const std::string failed = "✗ Failed to add comment: " + core::Sprintf(request, n);
    auto at = err.find(failed);
    ASSERT_NE(at, std::string::npos) << err.substr(0, 2000);
    std::string line = err.substr(at, err.find('\n', at) - at);
    if (!c.line.empty()) {
      EXPECT_EQ(line, failed + c.line);
    } else {
      EXPECT_TRUE(line.starts_with(failed + "Must have admin rights to Repository. Must")) << line;
      EXPECT_TRUE(line.ends_with("…")) << line;
      EXPECT_LE(line.size(), 400u) << line;
    }
    EXPECT_TRUE(has(err, line + "\n✓ Pull request closed\n")) << err.substr(0, 2000);
    EXPECT_FALSE(has(r.err, "ghp_stored")) << r.err;
    EXPECT_EQ(gh.pull("o", "r", n)["state"], "closed");
    EXPECT_TRUE(gh.comments("o", "r", n).empty());
  }
}

}  // namespace
}  // namespace kov::testing
