// The GitHub adapter's pull-request service against the fake GitHub.
#include <gtest/gtest.h>

#include "adapter/github/convert.hpp"
#include "models/errors.hpp"
#include "service_fixture.hpp"

namespace kov::adapter::github {
namespace {

using testing::FakeGitHub;
using testing::GHPull;
using testing::RecordedRequest;

const core::Context ctx;

class GitHubPR : public GitHubServiceTest {
 protected:
  void SetUp() override {
    GitHubServiceTest::SetUp();
    if (HasFatalFailure()) return;
    // Taken from the adapter once the base setup has succeeded.
    prs = adapter->PR();
  }

  std::shared_ptr<service::PRService> prs;
};

// The three pulls are open, closed and merged-closed; each case below lists from the same set and
// checks both the query sent and the titles that come back.
TEST_F(GitHubPR, ListSendsTheFiltersAndConverts) {
  gh.addPull("octo", "hello", {.title = "one", .head = "a"});
  gh.addPull("octo", "hello", {.title = "two", .head = "b", .state = "closed"});
  gh.addPull("octo", "hello", {.title = "three", .head = "c", .base = "dev", .merged = true});

  struct Case {
    models::PRListOptions opts;
    std::string wantQuery;
    std::vector<std::string> wantTitles;
  };
  // Every query sends a state, open by default, with the keys in alphabetical order; the fake
  // lists newest first unless sorted by creation time in ascending order, and a limit of 2 is sent
  // as per_page=2.
  const Case cases[] = {
      {{}, "per_page=100&state=open", {"one"}},
      {{.State = models::PRStateClosed}, "per_page=100&state=closed", {"three", "two"}},
      {{.State = models::PRState("all"), .BaseBranch = "dev"}, "base=dev&per_page=100&state=all", {"three"}},
      {{.State = models::PRState("all"), .Page = 1, .SortBy = "created", .SortDir = "asc"},
       "direction=asc&page=1&per_page=100&sort=created&state=all",
       {"one", "two", "three"}},
      {{.State = models::PRState("all"), .Limit = 2}, "per_page=2&state=all", {"three", "two"}},
  };
  for (const auto& c : cases) {
    auto list = prs->List(ctx, "octo", "hello", c.opts);
    ASSERT_TRUE(list) << list.err().what();
    EXPECT_EQ(last().query, c.wantQuery);
    std::vector<std::string> titles;
    for (const auto& pr : *list) titles.push_back(pr.Title);
    EXPECT_EQ(titles, c.wantTitles) << c.wantQuery;
  }

  // Nothing matching is an empty list, not an absent one.
  auto none = prs->List(ctx, "octo", "hello", {.BaseBranch = "nope"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(none->IsNil());
}

// With 160 pulls, a limit of 5 is asked for as exactly five in one request.
TEST_F(GitHubPR, ListStopsAtTheLimit) {
  for (int i = 1; i <= 160; ++i) gh.addPull("octo", "hello", {.title = "pr " + std::to_string(i), .head = "b" + std::to_string(i)});

  // One request of exactly the limit; page 2 is never asked for.
  auto five = prs->List(ctx, "octo", "hello", {.Limit = 5});
  ASSERT_TRUE(five);
  EXPECT_EQ(five->size(), 5u);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/pulls?per_page=5&state=open"}));

  // More than a page holds: pages of 100 until the limit.
  auto many = prs->List(ctx, "octo", "hello", {.Limit = 150});
  ASSERT_TRUE(many);
  EXPECT_EQ(many->size(), 150u);
  // Newest first, so the 150 results run from pr 160 down to pr 11.
  EXPECT_EQ((*many)[0].Title, "pr 160");
  EXPECT_EQ((*many)[149].Title, "pr 11");
  EXPECT_EQ(sent(1), (std::vector<std::string>{"GET /repos/octo/hello/pulls?per_page=100&state=open",
                                               "GET /repos/octo/hello/pulls?page=2&per_page=100&state=open"}));

  // Without a limit: every page, at the largest page size.
  auto all = prs->List(ctx, "octo", "hello", {});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 160u);
  EXPECT_EQ(all->back().Title, "pr 1");
  EXPECT_EQ(sent(3), (std::vector<std::string>{"GET /repos/octo/hello/pulls?per_page=100&state=open",
                                               "GET /repos/octo/hello/pulls?page=2&per_page=100&state=open"}));
}

// Each input field is set to a distinct value, so a field read from the wrong key would show up
// below.
TEST_F(GitHubPR, GetConvertsEveryField) {
  gh.addMilestone("octo", "hello", "v1.0");
  auto n = gh.addPull("octo", "hello",
                      {.title = "Amazing new feature",
                       .body = "Please pull these awesome changes in!",
                       .head = "new-topic",
                       .base = "master",
                       .author = "hubot",
                       .draft = true,
                       .labels = {"bug"},
                       .assignees = {"octocat"},
                       .reviewers = {"octocat", "hubot"},
                       .milestone = "v1.0",
                       .additions = 100,
                       .deletions = 3,
                       .changedFiles = 5,
                       .commits = 3});
  auto pr = prs->Get(ctx, "octo", "hello", n);
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(last().method + " " + last().path, "GET /repos/octo/hello/pulls/1");
  auto raw = gh.pull("octo", "hello", n);
  EXPECT_EQ(pr->ID, raw["id"].get<std::int64_t>());
  EXPECT_EQ(pr->Number, 1);
  EXPECT_EQ(pr->Title, "Amazing new feature");
  EXPECT_EQ(pr->Body, "Please pull these awesome changes in!");
  EXPECT_EQ(pr->State, models::PRStateOpen);
  EXPECT_EQ(pr->SourceBranch, "new-topic");
  EXPECT_EQ(pr->TargetBranch, "master");
  EXPECT_EQ(pr->Author.Login, "hubot");
  EXPECT_EQ(pr->Author.URL, "https://github.com/hubot");
  // Assignees stay nil even though the pull has one, because this conversion does not read them.
  EXPECT_TRUE(pr->Assignees.IsNil()) << "not taken from the pull request";
  ASSERT_EQ(pr->Reviewers.size(), 2u);
  EXPECT_EQ(pr->Reviewers[1].Login, "hubot");
  ASSERT_EQ(pr->Labels.size(), 1u);
  EXPECT_EQ(pr->Labels[0].Name, "bug");
  // The label was created without a colour, so this is the fake's default colour, passed through
  // as it stands.
  EXPECT_EQ(pr->Labels[0].Color, "ededed");
  EXPECT_NE(pr->Labels[0].ID, 0);
  ASSERT_TRUE(pr->Milestone);
  EXPECT_EQ(pr->Milestone->Number, 1);
  EXPECT_EQ(pr->Milestone->Title, "v1.0");
  EXPECT_EQ(pr->Milestone->State, "open");
  EXPECT_EQ(pr->Milestone->URL, "https://github.com/octo/hello/milestone/1");
  EXPECT_FALSE(pr->Milestone->DueDate) << "the due date is not read";
  EXPECT_TRUE(pr->IsDraft);
  // The fake sends no mergeable state, so the field is left empty.
  EXPECT_EQ(pr->MergeableState, "");
  EXPECT_EQ(pr->Additions, 100);
  EXPECT_EQ(pr->Deletions, 3);
  EXPECT_EQ(pr->ChangedFiles, 5);
  EXPECT_EQ(pr->CommitCount, 3);
  EXPECT_EQ(pr->URL, "https://github.com/octo/hello/pull/1");
  EXPECT_EQ(pr->CreatedAt.FormatRFC3339(), raw["created_at"]);
  EXPECT_EQ(pr->UpdatedAt.FormatRFC3339(), raw["updated_at"]);
  EXPECT_FALSE(pr->MergedAt);
  EXPECT_FALSE(pr->ClosedAt);
  EXPECT_EQ(pr->Platform, models::PlatformGitHub);

  // A missing pull gives a 404 whose message holds the method, the URL and GitHub's message.
  auto missing = prs->Get(ctx, "octo", "hello", 99);
  ASSERT_FALSE(missing);
  EXPECT_EQ(http::StatusOf(missing.err()), 404);
  EXPECT_EQ(missing.err().what(), "GET " + gh.apiURL() + "/repos/octo/hello/pulls/99: 404 Not Found []");
}

TEST(GitHubConvertPR, States) {
  // The helper builds a minimal pull from a number and a creation time plus whatever extra fields
  // a case adds.
  auto conv = [](const std::string& extra) {
    return convertPullRequest(rest::Json::parse(R"({"number":1,"created_at":"2024-01-02T03:04:05Z")" + extra + "}"));
  };
  // merged_at decides it: the state becomes Merged and ClosedAt is left empty, even though
  // closed_at is set as well.
  auto merged = conv(R"(,"state":"closed","merged_at":"2024-02-01T00:00:00Z","closed_at":"2024-02-01T00:00:00Z")");
  EXPECT_EQ(merged.State, models::PRStateMerged);
  ASSERT_TRUE(merged.MergedAt);
  EXPECT_EQ(merged.MergedAt->FormatRFC3339(), "2024-02-01T00:00:00Z");
  EXPECT_FALSE(merged.ClosedAt) << "merged, not closed";

  // Closed without a merge time converts as closed, with ClosedAt set.
  auto closed = conv(R"(,"state":"closed","merged_at":null,"closed_at":"2024-02-03T00:00:00Z")");
  EXPECT_EQ(closed.State, models::PRStateClosed);
  ASSERT_TRUE(closed.ClosedAt);
  EXPECT_FALSE(closed.MergedAt);

  // An open state, or no state at all, converts as open.
  EXPECT_EQ(conv(R"(,"state":"open","merged_at":null)").State, models::PRStateOpen);
  EXPECT_EQ(conv("").State, models::PRStateOpen);
  // The zero time counts as no time at all.
  EXPECT_EQ(conv(R"(,"state":"closed","merged_at":"0001-01-01T00:00:00Z")").State, models::PRStateClosed);
  EXPECT_FALSE(conv(R"(,"state":"closed","closed_at":"0001-01-01T00:00:00Z")").ClosedAt);

  // Null list elements become empty records; missing fields stay empty.
  auto nulls = conv(R"(,"requested_reviewers":[null,{"login":"a"}],"labels":[null,{"name":"x"}],"milestone":null)");
  ASSERT_EQ(nulls.Reviewers.size(), 2u);
  EXPECT_EQ(nulls.Reviewers[0], models::User{});
  ASSERT_EQ(nulls.Labels.size(), 2u);
  EXPECT_EQ(nulls.Labels[0], models::Label{});
  EXPECT_FALSE(nulls.Milestone);
  EXPECT_EQ(nulls.SourceBranch, "");
  // With no requested_reviewers key, the list stays nil.
  EXPECT_TRUE(conv("").Reviewers.IsNil());
}

// Title, head, base, body and draft are sent every time, so an empty body and draft false appear
// in the JSON too.
TEST_F(GitHubPR, CreateSendsAllFiveFieldsAlways) {
  auto pr = prs->Create(ctx, "octo", "hello", {.Title = "Add feature", .SourceBranch = "feat", .TargetBranch = "main"});
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /repos/octo/hello/pulls"}));
  EXPECT_EQ(last().body, R"({"title":"Add feature","head":"feat","base":"main","body":"","draft":false})");
  EXPECT_EQ(pr->Number, 1);
  EXPECT_EQ(pr->Title, "Add feature");
  EXPECT_EQ(pr->State, models::PRStateOpen);
  EXPECT_EQ(pr->Author.Login, "octocat");
  EXPECT_EQ(pr->URL, "https://github.com/octo/hello/pull/1");

  auto draft = prs->Create(ctx, "octo", "hello",
                           {.Title = "WIP", .Body = "notes", .SourceBranch = "wip", .TargetBranch = "main", .IsDraft = true});
  ASSERT_TRUE(draft);
  EXPECT_EQ(last().body, R"({"title":"WIP","head":"wip","base":"main","body":"notes","draft":true})");
  EXPECT_TRUE(draft->IsDraft);
}

// Labels, assignees and the milestone are applied afterwards by PATCHing the pull's issue, and
// reviewers by a separate request; a final GET makes the result show all of them.
TEST_F(GitHubPR, CreateAppliesWhatThePullRequestCallCannotCarry) {
  gh.addMilestone("octo", "hello", "v1");
  gh.addMilestone("octo", "hello", "v2");
  auto pr = prs->Create(ctx, "octo", "hello",
                        {.Title = "T",
                         .SourceBranch = "feat",
                         .TargetBranch = "main",
                         .Labels = {"bug", "ui"},
                         .Assignees = {"octocat"},
                         .Reviewers = {"hubot"},
                         .Milestone = "v2"});
  ASSERT_TRUE(pr) << pr.err().what();
  // The milestone is looked up before the pull is created, so an unknown title fails before
  // anything is made.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET /repos/octo/hello/milestones?per_page=100&state=all",
                        "POST /repos/octo/hello/pulls",
                        "PATCH /repos/octo/hello/issues/1",
                        "POST /repos/octo/hello/pulls/1/requested_reviewers",
                        "GET /repos/octo/hello/pulls/1",
                    }));
  auto reqs = gh.requests();
  // "v2" is the second milestone created, so its number 2 is sent.
  EXPECT_EQ(reqs[2].body, R"({"labels":["bug","ui"],"assignees":["octocat"],"milestone":2})");
  EXPECT_EQ(reqs[3].body, R"({"reviewers":["hubot"]})");
  // The result is the pull request as it ends up.
  ASSERT_EQ(pr->Labels.size(), 2u);
  EXPECT_EQ(pr->Labels[1].Name, "ui");
  ASSERT_EQ(pr->Reviewers.size(), 1u);
  EXPECT_EQ(pr->Reviewers[0].Login, "hubot");
  ASSERT_TRUE(pr->Milestone);
  EXPECT_EQ(pr->Milestone->Title, "v2");
  EXPECT_EQ(gh.issue("octo", "hello", 1)["assignees"][0]["login"], "octocat");

  // A milestone number needs no look-up.
  auto byNumber = prs->Create(ctx, "octo", "hello", {.Title = "U", .SourceBranch = "u", .TargetBranch = "main", .Milestone = "1"});
  ASSERT_TRUE(byNumber);
  // sent(5) skips the five requests made by the first Create.
  EXPECT_EQ(sent(5), (std::vector<std::string>{"POST /repos/octo/hello/pulls", "PATCH /repos/octo/hello/issues/2",
                                               "GET /repos/octo/hello/pulls/2"}));
}

// Only the milestone look-up is sent: an unknown title fails before the pull request is created.
TEST_F(GitHubPR, CreateWithAnUnknownMilestoneMakesNothing) {
  auto pr = prs->Create(ctx, "octo", "hello", {.Title = "T", .SourceBranch = "f", .TargetBranch = "main", .Milestone = "v9"});
  ASSERT_FALSE(pr);
  EXPECT_EQ(pr.err().what(), "milestone not found: v9");
  EXPECT_TRUE(core::As<models::ErrNotFound>(pr.err()));
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/milestones?per_page=100&state=all"}));
}

// The pull request is created first; when the follow-up PATCH then fails, the error names the new
// pull's number and URL and wraps GitHub's error, and its 422 status can still be read.
TEST_F(GitHubPR, CreateReportsAFailedFollowUpWithTheNewPullRequest) {
  auto pr = prs->Create(ctx, "octo", "hello",
                        {.Title = "T", .SourceBranch = "f", .TargetBranch = "main", .Assignees = {"nobody"}});
  ASSERT_FALSE(pr);
  EXPECT_EQ(pr.err().what(),
            "pull request #1 was created (https://github.com/octo/hello/pull/1), but setting labels, assignees and "
            "milestone failed: PATCH " + gh.apiURL() + "/repos/octo/hello/issues/1: 422 Validation Failed "
            "[{Resource:Issue Field:assignees Code:invalid Message:}]");
  EXPECT_EQ(http::StatusOf(pr.err()), 422);

  // A failed reviewer request is reported the same way, for the second pull made in this test.
  auto rv = prs->Create(ctx, "octo", "hello", {.Title = "T", .SourceBranch = "g", .TargetBranch = "main", .Reviewers = {"nobody"}});
  ASSERT_FALSE(rv);
  EXPECT_EQ(rv.err().what().rfind("pull request #2 was created (https://github.com/octo/hello/pull/2), but requesting "
                                  "reviews failed: POST ", 0), 0u) << rv.err().what();
}

// Update always sends both title and body, so an empty body clears the description; no state is
// sent, so a closed pull request stays closed.
TEST_F(GitHubPR, UpdateNeverReopens) {
  auto n = gh.addPull("octo", "hello", {.title = "Old", .body = "old body", .state = "closed"});
  auto pr = prs->Update(ctx, "octo", "hello", n, {.Title = "New"});
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(sent(), (std::vector<std::string>{"PATCH /repos/octo/hello/pulls/1"}));
  EXPECT_EQ(last().body, R"({"title":"New","body":""})");
  EXPECT_EQ(pr->State, models::PRStateClosed);
  EXPECT_EQ(pr->Title, "New");
  EXPECT_EQ(pr->Body, "") << "an empty body clears the description";

  // A new target branch goes along; labels and the rest with their own call.
  auto more = prs->Update(ctx, "octo", "hello", n, {.Title = "New", .Body = "b", .TargetBranch = "dev", .Labels = {"x"}});
  ASSERT_TRUE(more) << more.err().what();
  EXPECT_EQ(sent(1), (std::vector<std::string>{"PATCH /repos/octo/hello/pulls/1", "PATCH /repos/octo/hello/issues/1",
                                               "GET /repos/octo/hello/pulls/1"}));
  // Request 0 is the first Update's PATCH, so index 1 is the second Update's pulls PATCH and index
  // 2 its issue PATCH.
  EXPECT_EQ(gh.requests()[1].body, R"({"title":"New","body":"b","base":"dev"})");
  EXPECT_EQ(gh.requests()[2].body, R"({"labels":["x"]})");
  EXPECT_EQ(more->TargetBranch, "dev");
  EXPECT_EQ(more->Labels[0].Name, "x");
}

// Asking for a draft makes Update read the pull first; since it is not a draft, Update fails
// before sending any change.
TEST_F(GitHubPR, UpdateCannotMakeADraft) {
  auto ready = gh.addPull("octo", "hello", {.title = "Ready", .head = "r"});
  auto err = prs->Update(ctx, "octo", "hello", ready, {.Title = "Ready", .IsDraft = true});
  ASSERT_FALSE(err);
  EXPECT_EQ(err.err().what(), "pull request #1 is not a draft, and GitHub's REST API cannot make it one");
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/pulls/1"})) << "nothing changed";

  auto draft = gh.addPull("octo", "hello", {.title = "Draft", .head = "d", .draft = true});
  // A pull that is already a draft and stays one passes that check, and the update goes through.
  EXPECT_TRUE(prs->Update(ctx, "octo", "hello", draft, {.Title = "Still a draft", .IsDraft = true}));
}

// Close and Reopen each PATCH the pull with the state alone; an unknown number gives a 404.
TEST_F(GitHubPR, CloseAndReopenSendOnlyTheState) {
  auto n = gh.addPull("octo", "hello", {.title = "x"});
  EXPECT_FALSE(prs->Close(ctx, "octo", "hello", n));
  EXPECT_EQ(last().body, R"({"state":"closed"})");
  EXPECT_EQ(gh.pull("octo", "hello", n)["state"], "closed");
  EXPECT_FALSE(prs->Reopen(ctx, "octo", "hello", n));
  EXPECT_EQ(last().body, R"({"state":"open"})");
  EXPECT_EQ(last().method + " " + last().path, "PATCH /repos/octo/hello/pulls/1");
  EXPECT_EQ(gh.pull("octo", "hello", n)["state"], "open");
  EXPECT_EQ(http::StatusOf(prs->Close(ctx, "octo", "hello", 42)), 404);
}

TEST_F(GitHubPR, Merge) {
  struct Case {
    models::PRMergeOptions opts;
    std::string wantBody, wantMethod;
  };
  // With no commit message, "Merge pull request" is sent; merge_method is left out by default, and
  // the fake then records "merge".
  const Case cases[] = {
      {{}, R"({"commit_message":"Merge pull request"})", "merge"},
      {{.Method = models::MergeMethodSquash, .CommitMessage = "Squashed"},
       R"({"commit_message":"Squashed","merge_method":"squash"})",
       "squash"},
      {{.Method = models::MergeMethodRebase}, R"({"commit_message":"Merge pull request","merge_method":"rebase"})",
       "rebase"},
  };
  for (const auto& c : cases) {
    auto n = gh.addPull("octo", "hello", {.title = c.wantMethod, .head = "h-" + c.wantMethod});
    ASSERT_FALSE(prs->Merge(ctx, "octo", "hello", n, c.opts));
    EXPECT_EQ(last().method + " " + last().path, "PUT /repos/octo/hello/pulls/" + std::to_string(n) + "/merge");
    EXPECT_EQ(last().body, c.wantBody);
    EXPECT_EQ(gh.mergeMethod("octo", "hello", n), c.wantMethod);
    // Without DeleteBranch, the head branch is not touched.
    EXPECT_TRUE(gh.hasBranch("octo", "hello", "h-" + c.wantMethod)) << "the branch stays";
  }
  // Pull 1 was merged by the first case, so reading it shows the merged state and a merge time.
  auto merged = prs->Get(ctx, "octo", "hello", 1);
  EXPECT_EQ(merged->State, models::PRStateMerged);
  EXPECT_TRUE(merged->MergedAt);

  // Merging it a second time gets a 405 from the fake.
  auto err = prs->Merge(ctx, "octo", "hello", 1, {});
  EXPECT_EQ(http::StatusOf(err), 405);
  EXPECT_EQ(err.what(), "PUT " + gh.apiURL() + "/repos/octo/hello/pulls/1/merge: 405 Pull Request is not mergeable []");
}

// With DeleteBranch set, Merge first reads the pull to find its head branch, then merges, then
// deletes that branch's ref; a slash in the branch name stays part of the ref path.
TEST_F(GitHubPR, MergeDeletesTheSourceBranchWhenAsked) {
  auto n = gh.addPull("octo", "hello", {.title = "x", .head = "feature/login"});
  ASSERT_FALSE(prs->Merge(ctx, "octo", "hello", n, {.DeleteBranch = true}));
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/pulls/1", "PUT /repos/octo/hello/pulls/1/merge",
                                              "DELETE /repos/octo/hello/git/refs/heads/feature/login"}));
  EXPECT_FALSE(gh.hasBranch("octo", "hello", "feature/login"));

  // A branch from a fork is its owner's: it stays.
  auto fork = gh.addPull("octo", "hello", {.title = "y", .head = "patch-1", .headRepo = "hubot/hello"});
  ASSERT_FALSE(prs->Merge(ctx, "octo", "hello", fork, {.DeleteBranch = true}));
  EXPECT_EQ(sent(3).back(), "PUT /repos/octo/hello/pulls/2/merge");
  EXPECT_TRUE(gh.hasBranch("hubot", "hello", "patch-1"));

  // Already deleted by the repository itself: nothing to report.
  auto gone = gh.addPull("octo", "hello", {.title = "z", .head = "gone"});
  // A 422 saying the reference does not exist is treated as success, because the branch is already
  // gone.
  gh.server().on("DELETE", "/api/v3/repos/octo/hello/git/refs/heads/gone")
      .reply(422, R"({"message":"Reference does not exist","documentation_url":"https://docs.github.com/rest"})");
  EXPECT_FALSE(prs->Merge(ctx, "octo", "hello", gone, {.DeleteBranch = true}));

  // A deletion that fails is reported, marked as coming after the merge.
  auto kept = gh.addPull("octo", "hello", {.title = "w", .head = "protected"});
  // A 403 on the deletion is reported after the merge went through: the message names the pull and
  // the kept branch, the status stays 403, the error counts as ErrAfterChange, and the pull is
  // still merged.
  gh.failNext("DELETE", "/repos/octo/hello/git/refs/heads/protected", 403, "Resource not accessible by integration");
  auto err = prs->Merge(ctx, "octo", "hello", kept, {.DeleteBranch = true});
  EXPECT_EQ(err.what(), "pull request #4 was merged, but its branch \"protected\" was kept: deleting it failed: DELETE " +
                            gh.apiURL() + "/repos/octo/hello/git/refs/heads/protected: 403 Resource not accessible by "
                            "integration []");
  EXPECT_EQ(http::StatusOf(err), 403);
  EXPECT_TRUE(core::As<models::ErrAfterChange>(err));
  EXPECT_EQ(gh.pull("octo", "hello", kept)["merged"], true);
}

// The diff comes from the pull request's own URL, fetched with the diff media type in Accept, and
// is returned as raw text.
TEST_F(GitHubPR, DiffAsksForTheDiffMediaType) {
  const std::string diff =
      "diff --git a/README b/README\nindex 1..2 100644\n--- a/README\n+++ b/README\n@@ -1 +1 @@\n-old\n+new\n";
  auto n = gh.addPull("octo", "hello", {.title = "x", .diff = diff});
  auto got = prs->Diff(ctx, "octo", "hello", n);
  ASSERT_TRUE(got) << got.err().what();
  EXPECT_EQ(*got, diff);
  EXPECT_EQ(last().path, "/repos/octo/hello/pulls/1");
  EXPECT_EQ(last().header("Accept"), "application/vnd.github.v3.diff");
  EXPECT_EQ(http::StatusOf(prs->Diff(ctx, "octo", "hello", 7).err()), 404);
}

// The conversation comes from the issue comments endpoint, with no query, and each comment is
// converted with IsSystem false.
TEST_F(GitHubPR, CommentsAreTheConversation) {
  auto n = gh.addPull("octo", "hello", {.title = "x"});
  gh.addComment("octo", "hello", n, "hubot", "Me too");
  gh.addComment("octo", "hello", n, "octocat", "Thanks");
  auto list = prs->Comments(ctx, "octo", "hello", n);
  ASSERT_TRUE(list) << list.err().what();
  EXPECT_EQ(last().path, "/repos/octo/hello/issues/1/comments");
  EXPECT_EQ(last().query, "");
  ASSERT_EQ(list->size(), 2u);
  auto raw = gh.comments("octo", "hello", n)[0];
  const auto& c = (*list)[0];
  EXPECT_EQ(c.ID, raw["id"].get<std::int64_t>());
  EXPECT_EQ(c.Body, "Me too");
  EXPECT_EQ(c.Author.Login, "hubot");
  EXPECT_EQ(c.URL, raw["html_url"]);
  EXPECT_EQ(c.CreatedAt.FormatRFC3339(), raw["created_at"]);
  EXPECT_FALSE(c.IsSystem);

  // The quotes are escaped in the JSON that is sent and come back unescaped in the comment's body.
  auto added = prs->AddComment(ctx, "octo", "hello", n, "LGTM \"ship\" it");
  ASSERT_TRUE(added);
  EXPECT_EQ(last().method + " " + last().path, "POST /repos/octo/hello/issues/1/comments");
  EXPECT_EQ(last().body, R"({"body":"LGTM \"ship\" it"})");
  EXPECT_EQ(added->Body, "LGTM \"ship\" it");
  EXPECT_EQ(added->Author.Login, "octocat");
  EXPECT_EQ(gh.comments("octo", "hello", n).size(), 3u);
}

// The reviewers are sent as one list in one request.
TEST_F(GitHubPR, RequestReview) {
  auto n = gh.addPull("octo", "hello", {.title = "x"});
  EXPECT_FALSE(prs->RequestReview(ctx, "octo", "hello", n, {"hubot", "octocat"}));
  EXPECT_EQ(last().method + " " + last().path, "POST /repos/octo/hello/pulls/1/requested_reviewers");
  EXPECT_EQ(last().body, R"({"reviewers":["hubot","octocat"]})");
  EXPECT_EQ(gh.pull("octo", "hello", n)["requested_reviewers"].size(), 2u);

  // An empty list sends an empty object without a reviewers key, and an unknown user gets a 422.
  EXPECT_FALSE(prs->RequestReview(ctx, "octo", "hello", n, {}));
  EXPECT_EQ(last().body, "{}");
  EXPECT_EQ(http::StatusOf(prs->RequestReview(ctx, "octo", "hello", n, {"stranger"})), 422);
}

}  // namespace
}  // namespace kov::adapter::github
