// The `pr` commands run as a user runs them, in a working copy whose origin
// is a fake GitHub or GitLab: what is sent, what is printed on standard
// output (table and JSON) and standard error, and the exit status.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// Each test calls seedGitHub first. Seeding records no request, so tests can assert on
// gh.requests() from zero. The same gh keeps recording across every kov run in a test, which is
// why tests take a `before` snapshot of the count.
class PRCommands : public ForgeE2E {
 protected:
  // A GitHub repository o/r with an open pull request #1 (branch fix, one
  // comment by alice) and a closed one #2; GITHUB_TOKEN logs in as octocat.
  void seedGitHub() {
    // Points the working copy's origin at this fake, so every kov run below talks to it.
    useGitHub(gh);
    gh.addToken("ghp_token1", "octocat");
    gh.addUser({.login = "alice"});
    gh.addUser({.login = "bob"});
    // Pull numbers follow the order of addPull: this one is #1, the closed one below is #2, and
    // later additions get #3 onward.
    gh.addPull("o", "r", {.title = "Fix the thing", .body = "Body text", .head = "fix", .diff = "diff --git a/x b/x\n+1"});
    gh.addComment("o", "r", 1, "alice", "Nice");
    gh.addPull("o", "r", {.title = "Old work", .head = "old", .state = "closed"});
    // Set for every kov run, so each command logs in first. This is why every expected request
    // list starts with GET /user.
    alwaysSet("GITHUB_TOKEN=ghp_token1");
  }

  // Returns the method and path words recorded from index `from` on. `from` is clamped to the
  // count, so with 3 requests and from = 5 the result is empty rather than an iterator past the
  // end.
  Words since(std::size_t from) {
    auto all = sent(gh);
    return Words(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  }

  // Shared by every kov run of a test, so its request log only grows.
  FakeGitHub gh;
};

TEST_F(PRCommands, ListInTableAndJSON) {
  seedGitHub();
  auto r = kov({"pr", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "#\tTITLE")) << r.out;
  EXPECT_TRUE(has(r.out, "1\tFix the thing\toctocat\tfix")) << r.out;
  // The closed #2 is left out because the default listing asks for state open (checked below).
  EXPECT_FALSE(has(r.out, "Old work"));
  EXPECT_TRUE(has(r.out, "Showing 1 of 1 pull requests")) << r.out;
  // After log lines are removed, the progress confirmation is the only thing on standard error.
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull requests fetched\n");
  // Exactly two requests: the login check, then one page of pulls.
  EXPECT_EQ(sent(gh), (Words{"GET /user", "GET /repos/o/r/pulls"}));
  EXPECT_EQ(gh.requests().back().param("state"), "open");

  // State, limit and no progress line; JSON on standard output only.
  auto before = gh.requests().size();
  // Uses the ls alias and short flags. -p=false drops the progress line, so standard error is
  // empty apart from log lines, and standard output holds only the JSON.
  auto j = kov({"pr", "ls", "-s", "closed", "-l", "5", "-p=false", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto list = json::parse(j.out);
  // Only #2 is closed in the seed.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["Number"], 2);
  EXPECT_EQ(list[0]["Title"], "Old work");
  EXPECT_EQ(list[0]["State"], "closed");
  EXPECT_EQ(withoutLogLines(j.err), "");
  // since(before) leaves out the first run's requests.
  EXPECT_EQ(since(before), (Words{"GET /user", "GET /repos/o/r/pulls"}));
  EXPECT_EQ(gh.requests().back().param("state"), "closed");
  // The -l limit is sent as the page size.
  EXPECT_EQ(gh.requests().back().param("per_page"), "5");
}

TEST_F(PRCommands, ListOfMergedPullRequestsAsksForClosedOnesAndKeepsTheMerged) {
  seedGitHub();
  // Oldest first: #3 merged, then 120 closed without a merge, then #124 and
  // #125 merged and #126 open. Newest first, the first page of 100 closed
  // pull requests holds two merged ones, the second page the third.
  gh.addPull("o", "r", {.title = "Merged long ago", .head = "m1", .merged = true});
  for (int i = 0; i < 120; ++i) gh.addPull("o", "r", {.title = "Abandoned", .head = "a", .state = "closed"});
  gh.addPull("o", "r", {.title = "Merged", .head = "m2", .merged = true});
  gh.addPull("o", "r", {.title = "Merged lately", .head = "m3", .merged = true});
  gh.addPull("o", "r", {.title = "Still open", .head = "o"});

  struct Case {
    Words limit;
    std::vector<int> numbers;
    std::size_t pages;
  };
  // Closed or merged, newest first, the order is 125, 124, 123…4, 3, 2. A page of 100 ends at #26,
  // so #3 is on page two. -l 2 is met on page one; -l 3 needs page two; -l 10 still finds only
  // three, in two pages.
  const Case cases[] = {
      {{"-l", "2"}, {125, 124}, 1},
      {{"-l", "3"}, {125, 124, 3}, 2},
      {{"-l", "10"}, {125, 124, 3}, 2},
  };
  for (const auto& c : cases) {
    // Labels any failure with the limit value, since all three cases share the assertions.
    SCOPED_TRACE(c.limit[1]);
    auto before = gh.requests().size();
    Words args{"pr", "list", "-s", "merged", "-p=false", "-o", "json"};
    args.insert(args.end(), c.limit.begin(), c.limit.end());
    auto r = kov(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<int> numbers;
    for (const auto& pr : json::parse(r.out)) {
      numbers.push_back(pr["Number"]);
      // Each pull is reported as merged even though the request asked for closed ones.
      EXPECT_EQ(pr["State"], "merged");
    }
    EXPECT_EQ(numbers, c.numbers);
    auto all = gh.requests();
    std::size_t pages = 0;
    for (auto i = before; i < all.size(); ++i) {
      // Only list requests count as pages; the GET /user login check is skipped.
      if (all[i].path != "/repos/o/r/pulls") continue;
      ++pages;
      EXPECT_EQ(all[i].param("state"), "closed");
    }
    EXPECT_EQ(pages, c.pages);
  }
}

TEST_F(PRCommands, ViewInTableAndJSON) {
  seedGitHub();
  auto r = kov({"pr", "view", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Pull Request #1\n  Title:   Fix the thing\n")) << r.out;
  // The base shown is main.
  EXPECT_TRUE(has(r.out, "  Branch:  fix → main\n")) << r.out;
  EXPECT_EQ(withoutLogLines(r.err), "");

  // Uses the show alias; the JSON carries the body and web URL the table omits.
  auto j = kov({"pr", "show", "1", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto pr = json::parse(j.out);
  EXPECT_EQ(pr["Number"], 1);
  EXPECT_EQ(pr["Body"], "Body text");
  EXPECT_EQ(pr["URL"], "https://github.com/o/r/pull/1");
  // Table and JSON views make the same two requests each: log in, then fetch the pull.
  EXPECT_EQ(sent(gh), (Words{"GET /user", "GET /repos/o/r/pulls/1", "GET /user", "GET /repos/o/r/pulls/1"}));
}

TEST_F(PRCommands, MalformedNumbersFailBeforeAnythingIsConnected) {
  seedGitHub();
  // The three subcommands reject the number the same way. close gets -y so no question could stop
  // it first.
  for (const Words& args : {Words{"pr", "view", "12x"}, Words{"pr", "close", "12x", "-y"},
                            Words{"pr", "request-review", "12x"}}) {
    auto r = kov(args);
    EXPECT_EQ(r.exitCode, 1) << args[1];
    EXPECT_EQ(errorText(r.err), "Error: invalid PR number format\nSuggestion: Check the value of '12x'\n") << args[1];
    EXPECT_EQ(r.out, "");
  }
  // Nothing at all is sent, not even the login check, so the number is checked before connecting.
  EXPECT_TRUE(gh.requests().empty());
}

TEST_F(PRCommands, CreateFromFlags) {
  seedGitHub();
  // -d asks for a draft. -L takes a comma-separated list that becomes two labels. -a names an
  // assignee and -r a reviewer.
  auto r = kov({"pr", "create", "-t", "Add feature", "-b", "Details", "-H", "feature", "-B", "main", "-d", "-L", "bug,ui",
                "-a", "alice", "-r", "bob"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Created as #3 because the seed holds #1 and #2.
  EXPECT_EQ(r.out, "✓ Pull request created: https://github.com/o/r/pull/3\n");
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull request created\n");
  auto pr = gh.pull("o", "r", 3);
  EXPECT_EQ(pr["title"], "Add feature");
  EXPECT_EQ(pr["body"], "Details");
  EXPECT_EQ(pr["head"]["ref"], "feature");
  EXPECT_EQ(pr["draft"], true);
  EXPECT_EQ(pr["labels"].size(), 2u);
  EXPECT_EQ(pr["assignees"][0]["login"], "alice");
  EXPECT_EQ(pr["requested_reviewers"][0]["login"], "bob");
  // requestsTo uses the server path with its /api/v3 prefix, unlike sent(), whose paths lack it.
  auto posted = gh.server().requestsTo("POST", "/api/v3/repos/o/r/pulls");
  ASSERT_EQ(posted.size(), 1u);
  // The base branch is checked in the posted body itself.
  EXPECT_EQ(posted[0].json()["base"], "main");

  // --verbose adds the number, the title and the branches.
  auto v = kov({"pr", "create", "-t", "Second", "-H", "two", "-B", "main", "-v"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_EQ(v.out,
            "✓ Pull request created: https://github.com/o/r/pull/4\n"
            "  Number: #4\n"
            "  Title: Second\n"
            "  Branch: two → main\n");
}

TEST_F(PRCommands, CreateWithFlagsButNoTitleIsRefused) {
  seedGitHub();
  // Each run sets some creation flag but no --title. The command must refuse rather than go on
  // without one.
  for (const Words& args : {Words{"pr", "create", "--body", "x"}, Words{"pr", "create", "-d"},
                            Words{"pr", "create", "-L", "bug"}}) {
    auto r = kov(args);
    // args[2] names the flag in any failure message.
    EXPECT_EQ(r.exitCode, 1) << args[2];
    EXPECT_EQ(errorText(r.err), "Error: --title is required\n") << args[2];
  }
  // The refusal comes before the login check.
  EXPECT_TRUE(gh.requests().empty());
}

TEST_F(PRCommands, CloseAsksFirstAndYesSkipsTheQuestion) {
  seedGitHub();
  // The answer n declines. That is a normal exit 0 with "Cancelled.", and the question itself goes
  // to standard output.
  auto no = kov({"pr", "close", "1"}, "n\n");
  EXPECT_EQ(no.exitCode, 0) << no.err;
  EXPECT_EQ(no.out, "⚠️  Close PR #1\n? Are you sure you want to proceed? (y/N) \nCancelled.\n");
  // Declining sends nothing, not even the login check.
  EXPECT_TRUE(gh.requests().empty());

  auto yes = kov({"pr", "close", "1", "-c", "Superseded", "--yes"});
  ASSERT_EQ(yes.exitCode, 0) << yes.err;
  EXPECT_EQ(yes.out, "✓ Pull request #1 closed\n");
  EXPECT_EQ(plain(withoutLogLines(yes.err)), "✓ Pull request closed\n");
  // The -c comment is posted to the issue comments endpoint before the PATCH closes the pull.
  EXPECT_EQ(sent(gh), (Words{"GET /user", "POST /repos/o/r/issues/1/comments", "PATCH /repos/o/r/pulls/1"}));
  EXPECT_EQ(gh.pull("o", "r", 1)["state"], "closed");
  EXPECT_EQ(gh.comments("o", "r", 1).back()["body"], "Superseded");

  // Answering yes at the question goes ahead too.
  auto answered = kov({"pr", "reopen", "1"});
  ASSERT_EQ(answered.exitCode, 0) << answered.err;
  // rm is an alias of close; the answer y goes ahead.
  auto again = kov({"pr", "rm", "1"}, "y\n");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, "⚠️  Close PR #1\n? Are you sure you want to proceed? (y/N) \n✓ Pull request #1 closed\n");
}

TEST_F(PRCommands, ReopenAndMerge) {
  seedGitHub();
  // #2 is the closed pull from the seed.
  auto re = kov({"pr", "reopen", "2"});
  ASSERT_EQ(re.exitCode, 0) << re.err;
  EXPECT_EQ(re.out, "✓ Pull request #2 reopened\n");
  EXPECT_EQ(plain(withoutLogLines(re.err)), "✓ Pull request reopened\n");
  EXPECT_EQ(gh.pull("o", "r", 2)["state"], "open");

  auto before = gh.requests().size();
  // An empty line takes the question's default, N, so the merge is cancelled.
  auto no = kov({"pr", "merge", "1"}, "\n");
  EXPECT_EQ(no.exitCode, 0) << no.err;
  EXPECT_EQ(no.out,
            "⚠️  Merge PR #1 using merge method (branch will be deleted)\n"
            "? Are you sure you want to proceed? (y/N) \nCancelled.\n");
  // Not even the login check is sent when the merge is declined.
  EXPECT_EQ(gh.requests().size(), before);

  // With both --squash and --rebase given, the output and the recorded method show squash is used.
  auto merged = kov({"pr", "merge", "1", "--squash", "--rebase", "--yes", "-m", "Squashed"});
  ASSERT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_EQ(merged.out, "✓ Pull request #1 merged using squash\n");
  EXPECT_EQ(plain(withoutLogLines(merged.err)), "✓ Pull request merged\n");
  EXPECT_EQ(gh.mergeMethod("o", "r", 1), "squash");
  // By default the head branch of #1 is deleted after the merge.
  EXPECT_FALSE(gh.hasBranch("o", "r", "fix"));
  auto put = gh.server().requestsTo("PUT", "/api/v3/repos/o/r/pulls/1/merge");
  ASSERT_EQ(put.size(), 1u);
  // -m is sent as the merge's commit_message.
  EXPECT_EQ(put[0].json()["commit_message"], "Squashed");

  // --delete-branch=false keeps the branch and says so in the question.
  gh.addPull("o", "r", {.title = "Keep", .head = "keep"});
  // The full word yes is also taken as agreement.
  auto kept = kov({"pr", "merge", "3", "--delete-branch=false", "--rebase"}, "yes\n");
  ASSERT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_EQ(kept.out,
            "⚠️  Merge PR #3 using rebase method (branch will be preserved)\n"
            "? Are you sure you want to proceed? (y/N) \n✓ Pull request #3 merged using rebase\n");
  EXPECT_TRUE(gh.hasBranch("o", "r", "keep"));
  // With --delete-branch=false no delete of the branch ref is sent.
  EXPECT_TRUE(gh.server().requestsTo("DELETE", "/api/v3/repos/o/r/git/refs/heads/keep").empty());
}

TEST_F(PRCommands, DiffAndComments) {
  seedGitHub();
  auto diff = kov({"pr", "diff", "1"});
  ASSERT_EQ(diff.exitCode, 0) << diff.err;
  // The output is the seeded diff, which has no final newline, with one newline added.
  EXPECT_EQ(diff.out, "diff --git a/x b/x\n+1\n");
  // diff prints no progress line.
  EXPECT_EQ(withoutLogLines(diff.err), "");

  auto comments = kov({"pr", "comments", "1"});
  ASSERT_EQ(comments.exitCode, 0) << comments.err;
  EXPECT_TRUE(has(comments.out, "Comment #1\n Author: alice\n")) << comments.out;
  EXPECT_TRUE(has(comments.out, "Total: 1 comment(s)")) << comments.out;

  // cmts is an alias of comments.
  auto j = kov({"pr", "cmts", "1", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto list = json::parse(j.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["body"], "Nice");
  EXPECT_EQ(list[0]["author"]["login"], "alice");
  // Both runs read the pull's comments through the issue comments endpoint, once each.
  EXPECT_EQ(gh.server().requestsTo("GET", "/api/v3/repos/o/r/issues/1/comments").size(), 2u);
}

TEST_F(PRCommands, CommentFromTheFlagOrAskedFor) {
  seedGitHub();
  auto flag = kov({"pr", "comment", "1", "-b", "LGTM"});
  ASSERT_EQ(flag.exitCode, 0) << flag.err;
  EXPECT_EQ(flag.out, "✓ Comment added to PR #1\n");
  EXPECT_EQ(plain(withoutLogLines(flag.err)), "✓ Comment added\n");
  EXPECT_EQ(gh.comments("o", "r", 1).back()["body"], "LGTM");

  // Without --body the text is asked for; an empty answer is refused.
  auto asked = kov({"pr", "comment", "1"}, "\nLooks\ngood\n\n");
  ASSERT_EQ(asked.exitCode, 0) << asked.err;
  EXPECT_EQ(asked.out,
            "? Comment body: [Enter an empty line to finish]\n"
            "X Sorry, your reply was invalid: Value is required\n"
            "? Comment body: [Enter an empty line to finish]\n"
            "✓ Comment added to PR #1\n");
  // The lines are joined with a newline; the final empty line is not part of the body.
  EXPECT_EQ(gh.comments("o", "r", 1).back()["body"], "Looks\ngood");

  // The end of input at the question ends the command.
  auto before = gh.requests().size();
  // With no input at all, the question hits end of input and the command fails with exit 1.
  auto eof = kov({"pr", "comment", "1"}, "");
  EXPECT_EQ(eof.exitCode, 1);
  EXPECT_EQ(errorText(eof.err), "Error: prompt cancelled: EOF\n");
  // Nothing is sent, so the question comes before the login check.
  EXPECT_EQ(gh.requests().size(), before);
}

TEST_F(PRCommands, RequestReview) {
  seedGitHub();
  // -r takes a comma-separated list, sent as a JSON array of two logins.
  auto r = kov({"pr", "request-review", "1", "-r", "alice,bob"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Review requested from alice, bob for PR #1\n");
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Review requested\n");
  auto posted = gh.server().requestsTo("POST", "/api/v3/repos/o/r/pulls/1/requested_reviewers");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].json()["reviewers"], json({"alice", "bob"}));

  auto before = gh.requests().size();
  auto missing = kov({"pr", "request-review", "1"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(errorText(missing.err), "Error: --reviewers is required\n");
  // The missing flag is caught before connecting.
  EXPECT_EQ(gh.requests().size(), before);

  // A refused reviewer: the platform's answer with the command's advice.
  auto bad = kov({"pr", "request-review", "1", "-r", "mallory"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(has(errorText(bad.err), "Error: Command: pr request-review\n")) << bad.err;
  EXPECT_TRUE(has(errorText(bad.err), "Suggestion: Check if PR #1 exists and reviewers are valid\n")) << bad.err;
  EXPECT_TRUE(has(plain(bad.err), "✗ Failed to request review: ")) << bad.err;
}

// The same commands against GitLab's merge requests, with the token of a
// stored account.
class MRCommands : public ForgeE2E {
 protected:
  // Unlike the GitHub tests, the token comes from a stored account, not the environment.
  void SetUp() override {
    useGitLab(gl);
    gl.addToken("glpat-good", "root");
    gl.addUser({.username = "alice"});
    storeAccount("root", "glpat-good", "gitlab");
    // Merge request #1 carries one file change, which pr diff prints.
    gl.addMergeRequest("group/proj", {.title = "Fix", .description = "Details", .source = "fix",
                                      .changes = {{"a.txt", "a.txt", "@@ -1 +1 @@\n-a\n+b\n"}}});
    gl.addNote("group/proj", "merge_requests", 1, "alice", "Nice");
  }
  FakeGitLab gl;
};

TEST_F(MRCommands, ListViewAndDiff) {
  auto list = kov({"pr", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  // The table pads each column; the author column shows root.
  EXPECT_TRUE(has(list.out, "1\tFix  \troot  \tfix   \t● Open")) << list.out;
  EXPECT_EQ(plain(withoutLogLines(list.err)), "✓ Pull requests fetched\n");
  auto listed = gl.requests();
  ASSERT_GE(listed.size(), 2u);
  EXPECT_EQ(listed[0].path, "/user");
  // Either header form of the token is accepted.
  EXPECT_TRUE(listed[0].header("PRIVATE-TOKEN") == "glpat-good" ||
              listed[0].header("Authorization") == "Bearer glpat-good");
  // rawPath shows the project path percent-encoded as a single segment.
  EXPECT_EQ(listed.back().rawPath, "/projects/group%2Fproj/merge_requests");
  // The open state is sent as GitLab's opened.
  EXPECT_EQ(listed.back().param("state"), "opened");

  auto view = kov({"pr", "view", "1", "-o", "json"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  auto mr = json::parse(view.out);
  EXPECT_EQ(mr["Title"], "Fix");
  EXPECT_EQ(mr["SourceBranch"], "fix");
  EXPECT_EQ(mr["Platform"], "gitlab");

  auto diff = kov({"pr", "diff", "1"});
  ASSERT_EQ(diff.exitCode, 0) << diff.err;
  EXPECT_TRUE(has(diff.out, "+b\n")) << diff.out;
}

TEST_F(MRCommands, CreateCommentCloseReopenReviewAndMerge) {
  auto created = kov({"pr", "create", "-t", "New", "-H", "feature", "-B", "main"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  // The link is built from the fake's web URL. The new request is #2, after the seeded #1.
  EXPECT_EQ(created.out, "✓ Pull request created: " + gl.webURL() + "/group/proj/-/merge_requests/2\n");
  EXPECT_EQ(gl.mergeRequest("group/proj", 2)["source_branch"], "feature");

  auto comment = kov({"pr", "comment", "1", "--body", "Thanks"});
  ASSERT_EQ(comment.exitCode, 0) << comment.err;
  EXPECT_EQ(comment.out, "✓ Comment added to PR #1\n");
  EXPECT_EQ(gl.notes("group/proj", "merge_requests", 1).back()["body"], "Thanks");

  auto comments = kov({"pr", "comments", "1", "-o", "json"});
  ASSERT_EQ(comments.exitCode, 0) << comments.err;
  // Two notes: the seeded one and the one added just above.
  EXPECT_EQ(json::parse(comments.out).size(), 2u);

  auto close = kov({"pr", "close", "1", "-y"});
  ASSERT_EQ(close.exitCode, 0) << close.err;
  EXPECT_EQ(close.out, "✓ Pull request #1 closed\n");
  EXPECT_EQ(gl.mergeRequest("group/proj", 1)["state"], "closed");

  auto reopen = kov({"pr", "reopen", "1"});
  ASSERT_EQ(reopen.exitCode, 0) << reopen.err;
  // Reopening sets the GitLab state back to opened.
  EXPECT_EQ(gl.mergeRequest("group/proj", 1)["state"], "opened");

  auto review = kov({"pr", "request-review", "1", "-r", "alice"});
  ASSERT_EQ(review.exitCode, 0) << review.err;
  EXPECT_EQ(review.out, "✓ Review requested from alice for PR #1\n");

  auto merge = kov({"pr", "merge", "1", "--yes", "--squash"});
  ASSERT_EQ(merge.exitCode, 0) << merge.err;
  EXPECT_EQ(merge.out, "✓ Pull request #1 merged using squash\n");
  EXPECT_EQ(gl.mergeRequest("group/proj", 1)["state"], "merged");
  auto params = gl.mergeParams("group/proj", 1);
  EXPECT_EQ(params["squash"], true);
  // The source branch is set for removal even though no flag asked for it.
  EXPECT_EQ(params["should_remove_source_branch"], true);
}

}  // namespace
}  // namespace kov::testing
