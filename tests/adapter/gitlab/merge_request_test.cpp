// The GitLab adapter's pull-request service over merge requests, against the
// fake GitLab.
#include <gtest/gtest.h>

#include "models/errors.hpp"
#include "service_fixture.hpp"

namespace kov::adapter::gitlab {
namespace {

using testing::FakeGitLab;
using testing::RecordedRequest;

const core::Context ctx;
// P is the project the fixture creates, and the tests pass it split as owner "group/sub" and name
// "repo". PE is P with each slash percent-encoded as %2F. Request paths must use that form, so the
// adapter has to rejoin the subgroup path and encode it as one segment.
const std::string P = "group/sub/repo";     // the project
const std::string PE = "group%2Fsub%2Frepo";  // as it appears in paths

// Adds the user rev (ID 8) next to the base fixture's jdoe (ID 7). Assignee and reviewer lookups
// then have two known IDs, so the order of IDs in a request body can be checked.
class GitLabMR : public GitLabServiceTest {
 protected:
  GitLabMR() : GitLabServiceTest(P) {}
  void SetUp() override {
    GitLabServiceTest::SetUp();
    // The base SetUp's ASSERT only returns from that SetUp. Without this check a failed adapter
    // construction would leave adapter null, and the next line would dereference it.
    if (HasFatalFailure()) return;
    gl.addUser({.username = "rev", .id = 8, .name = "Reviewer"});
    // The pull-request service under test, taken once per test and shared by every call in it.
    prs = adapter->PR();
  }

  std::shared_ptr<service::PRService> prs;
};

TEST_F(GitLabMR, ListSendsGitLabsFilters) {
  gl.addMergeRequest(P, {.title = "one", .author = "jdoe", .labels = {"bug"}});
  gl.addMergeRequest(P, {.title = "two", .target = "dev", .state = "merged"});
  gl.addMergeRequest(P, {.title = "three", .state = "closed"});

  struct Case {
    models::PRListOptions opts;
    std::string wantQuery;
    std::vector<std::string> wantTitles;
  };
  // Each case pairs list options with the exact query expected. Keys appear in alphabetical order.
  // Open maps to GitLab's "opened", Author to author_username, BaseBranch to target_branch, and
  // SortBy/SortDir to order_by/sort. Limit 2 with Page 1 becomes per_page=2&page=1. Without a
  // state no state parameter is sent, and all three come back newest first; sorting ascending by
  // update time reverses that.
  const Case cases[] = {
      {{}, "per_page=100", {"three", "two", "one"}},
      {{.State = models::PRStateOpen}, "per_page=100&state=opened", {"one"}},
      {{.State = models::PRStateMerged}, "per_page=100&state=merged", {"two"}},
      {{.State = models::PRState("all"), .Author = "jdoe", .Labels = {"bug"}},
       "author_username=jdoe&labels=bug&per_page=100&state=all",
       {"one"}},
      {{.BaseBranch = "dev", .Search = "tw"}, "per_page=100&search=tw&target_branch=dev", {"two"}},
      {{.SortBy = "updated_at", .SortDir = "asc"}, "order_by=updated_at&per_page=100&sort=asc", {"one", "two", "three"}},
      {{.Limit = 2, .Page = 1}, "page=1&per_page=2", {"three", "two"}},
  };
  for (const auto& c : cases) {
    // The project is always named as owner "group/sub" plus name "repo"; only the options change
    // between cases.
    auto list = prs->List(ctx, "group/sub", "repo", c.opts);
    ASSERT_TRUE(list) << list.err().what();
    EXPECT_EQ(last().rawPath, "/projects/" + PE + "/merge_requests");
    EXPECT_EQ(last().query, c.wantQuery);
    std::vector<std::string> titles;
    // Titles are collected in the order returned, so the comparison checks order as well as
    // membership.
    for (const auto& pr : *list) titles.push_back(pr.Title);
    EXPECT_EQ(titles, c.wantTitles) << c.wantQuery;
  }
}

// With 130 merge requests and a limit of 120, the first page of 100 is not enough. The adapter
// follows the next-page header once and cuts the second page's 30 items down to the 20 it still
// needs.
TEST_F(GitLabMR, ListStopsAtTheLimitFollowingTheNextPageHeader) {
  for (int i = 1; i <= 130; ++i) gl.addMergeRequest(P, {.title = "mr " + std::to_string(i)});
  auto list = prs->List(ctx, "group/sub", "repo", {.Limit = 120});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 120u);
  // Results come newest first, with "mr 130" at index 0, so index 119 holds 130 - 119 = "mr 11".
  EXPECT_EQ((*list)[119].Title, "mr 11");
  // The remaining need of 20 does not shrink the page size: page 2 is still asked with
  // per_page=100.
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /projects/" + PE + "/merge_requests?per_page=100",
                                              "GET /projects/" + PE + "/merge_requests?page=2&per_page=100"}));
  // Without a limit: every page, of the largest size.
  auto all = prs->List(ctx, "group/sub", "repo", {});
  ASSERT_TRUE(all) << all.err().what();
  EXPECT_EQ(all->size(), 130u);
  // sent(2) skips the two requests of the limited listing. Without a limit both pages are read and
  // the listing stops after page 2, because 100 + 30 leaves no further page.
  EXPECT_EQ(sent(2), (std::vector<std::string>{"GET /projects/" + PE + "/merge_requests?per_page=100",
                                               "GET /projects/" + PE + "/merge_requests?page=2&per_page=100"}));
}

TEST_F(GitLabMR, GetConverts) {
  gl.addMilestone(P, "v1");
  // The title carries a "Draft:" prefix, which the conversion is expected to read as the draft
  // flag.
  auto iid = gl.addMergeRequest(P, {.title = "Draft: feature", .description = "body", .source = "feat", .author = "jdoe",
                                    .labels = {"ui"}, .assignees = {"rev"}, .milestone = "v1"});
  auto pr = prs->Get(ctx, "group/sub", "repo", iid);
  ASSERT_TRUE(pr) << pr.err().what();
  // The merge request is fetched by its number within the project (1 for the first one), not by
  // its global ID.
  EXPECT_EQ(last().rawPath, "/projects/" + PE + "/merge_requests/1");
  auto raw = gl.mergeRequest(P, iid);
  // ID is the global "id" the fake stored, while Number is the per-project number. The two are
  // checked separately so that neither is confused with the other.
  EXPECT_EQ(pr->ID, raw["id"].get<std::int64_t>());
  EXPECT_EQ(pr->Number, 1);
  EXPECT_EQ(pr->Title, "Draft: feature");
  EXPECT_EQ(pr->Body, "body");
  EXPECT_EQ(pr->State, models::PRStateOpen);
  EXPECT_EQ(pr->SourceBranch, "feat");
  EXPECT_EQ(pr->TargetBranch, "main");
  EXPECT_EQ(pr->Author.Login, "jdoe");
  // The author's ID 7 comes from the user the base fixture registers as jdoe.
  EXPECT_EQ(pr->Author.ID, 7);
  EXPECT_EQ(pr->Assignees[0].Login, "rev");
  EXPECT_EQ(pr->Labels[0].Name, "ui");
  ASSERT_TRUE(pr->Milestone);
  EXPECT_EQ(pr->Milestone->Title, "v1");
  // The milestone's Number is its number within the project: the first milestone added gets 1.
  EXPECT_EQ(pr->Milestone->Number, 1);
  EXPECT_TRUE(pr->IsDraft);
  // MergeableState passes on the status string the fake reports for a draft merge request.
  EXPECT_EQ(pr->MergeableState, "draft_status");
  // CreatedAt must equal the raw RFC 3339 timestamp, compared at nanosecond precision.
  EXPECT_EQ(pr->CreatedAt.UnixNano(), core::Time::ParseRFC3339(raw["created_at"].get<std::string>())->UnixNano());
  EXPECT_EQ(pr->Platform, models::PlatformGitLab);
  // A missing merge request comes back as an error whose HTTP status http::StatusOf can read: 404.
  EXPECT_EQ(http::StatusOf(prs->Get(ctx, "group/sub", "repo", 9).err()), 404);
}

TEST_F(GitLabMR, CreateSendsTheCoreFieldsAndNamesResolved) {
  auto pr = prs->Create(ctx, "group/sub", "repo", {.Title = "Fix", .SourceBranch = "fix", .TargetBranch = "main"});
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /projects/" + PE + "/merge_requests"}));
  // The minimal body has four keys in a fixed order. The description is sent as an empty string
  // even though Body was not set, and optional keys are left out entirely.
  EXPECT_EQ(last().body, R"({"title":"Fix","description":"","source_branch":"fix","target_branch":"main"})");
  EXPECT_EQ(last().header("Content-Type"), "application/json");
  EXPECT_EQ(pr->Number, 1);
  EXPECT_EQ(pr->State, models::PRStateOpen);
  // The new merge request is credited to root, the user the fake answers as for this token.
  EXPECT_EQ(pr->Author.Login, "root");

  // ms is the milestone's global ID, which must later appear as milestone_id rather than its
  // per-project number.
  auto ms = gl.addMilestone(P, "Sprint 1");
  auto full = prs->Create(ctx, "group/sub", "repo",
                          {.Title = "Feature",
                           .Body = "desc",
                           .SourceBranch = "feat",
                           .TargetBranch = "main",
                           .IsDraft = true,
                           .Labels = {"bug", "ui"},
                           .Assignees = {"jdoe"},
                           .Reviewers = {"rev", "jdoe"},
                           .Milestone = "Sprint 1"});
  ASSERT_TRUE(full) << full.err().what();
  // sent(1) skips the first Create's POST. Each name is resolved with its own request, assignees
  // before reviewers, and with no reuse: jdoe is looked up twice. The milestone is then searched
  // by title including ancestor groups, and only after every lookup succeeds is the POST made.
  EXPECT_EQ(sent(1), (std::vector<std::string>{
                         "GET /users?username=jdoe",
                         "GET /users?username=rev",
                         "GET /users?username=jdoe",
                         "GET /projects/" + PE + "/milestones?include_ancestors=true&title=Sprint+1",
                         "POST /projects/" + PE + "/merge_requests",
                     }));
  // "Draft: " is prepended to the title. Labels are joined into one comma-separated string. Names
  // become IDs in the given order: reviewers rev, jdoe give [8,7]. milestone_id carries the global
  // ID ms.
  EXPECT_EQ(last().body, R"({"title":"Draft: Feature","description":"desc","source_branch":"feat","target_branch":"main",)"
                         R"("labels":"bug,ui","assignee_ids":[7],"reviewer_ids":[8,7],"milestone_id":)" +
                             std::to_string(ms) + "}");
  EXPECT_TRUE(full->IsDraft);
  EXPECT_EQ(full->Labels.size(), 2u);
  EXPECT_EQ(full->Assignees[0].Login, "jdoe");
  EXPECT_EQ(full->Milestone->Title, "Sprint 1");
  // Reading the stored merge request shows that both reviewers were applied, not only sent.
  EXPECT_EQ(gl.mergeRequest(P, full->Number)["reviewers"].size(), 2u);

  // A title marked as draft already keeps its mark.
  ASSERT_TRUE(prs->Create(ctx, "group/sub", "repo", {.Title = "[Draft] x", .SourceBranch = "x", .TargetBranch = "main", .IsDraft = true}));
  // "[Draft] x" already counts as marked as a draft, so no second "Draft: " prefix is added.
  EXPECT_EQ(gl.requests().back().json()["title"], "[Draft] x");
}

TEST_F(GitLabMR, CreateWithUnknownNamesMakesNothing) {
  auto unknownUser = prs->Create(ctx, "group/sub", "repo",
                                 {.Title = "T", .SourceBranch = "s", .TargetBranch = "main", .Reviewers = {"ghost"}});
  ASSERT_FALSE(unknownUser);
  // A reviewer who cannot be resolved stops the creation with "user not found" and the name.
  EXPECT_EQ(unknownUser.err().what(), "user not found: ghost");
  auto unknownMilestone = prs->Create(ctx, "group/sub", "repo",
                                      {.Title = "T", .SourceBranch = "s", .TargetBranch = "main", .Milestone = "12"});
  ASSERT_FALSE(unknownMilestone);
  EXPECT_EQ(unknownMilestone.err().what(), "milestone not found: 12");
  // "12" is first searched as a title. Because it is numeric it is then tried as a project number
  // through iids[] (brackets sent encoded as %5B%5D). Both searches come back empty.
  EXPECT_EQ(sent(1), (std::vector<std::string>{"GET /projects/" + PE + "/milestones?include_ancestors=true&title=12",
                                               "GET /projects/" + PE + "/milestones?iids%5B%5D=12"}));
  // Neither failed creation reached the POST, so nothing was made.
  for (const auto& r : gl.requests()) EXPECT_NE(r.method, "POST");

  // A milestone number is its number within the project.
  gl.addMilestone(P, "first");
  auto second = gl.addMilestone(P, "second");
  // "2" matches no milestone title, so it is taken as the per-project number 2, which is "second".
  // The body carries second's global ID.
  auto byNumber = prs->Create(ctx, "group/sub", "repo", {.Title = "T", .SourceBranch = "s", .TargetBranch = "main", .Milestone = "2"});
  ASSERT_TRUE(byNumber) << byNumber.err().what();
  EXPECT_EQ(gl.requests().back().json()["milestone_id"], second);

  // A missing source branch is not checked before sending. The server's 400 is returned as "METHOD
  // URL: status body".
  auto missingField = prs->Create(ctx, "group/sub", "repo", {.Title = "T", .TargetBranch = "main"});
  EXPECT_EQ(missingField.err().what(),
            "POST " + gl.apiURL() + "/projects/" + PE + "/merge_requests: 400 {error: source_branch is missing}");
}

TEST_F(GitLabMR, UpdateSendsTitleAndDescriptionAndNoState) {
  auto iid = gl.addMergeRequest(P, {.title = "Old", .description = "old", .state = "closed"});
  auto pr = prs->Update(ctx, "group/sub", "repo", iid, {.Title = "New"});
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(sent(), (std::vector<std::string>{"PUT /projects/" + PE + "/merge_requests/1"}));
  // Only the title was given, yet the description is sent empty, which clears the old one. No
  // state is sent, so the closed merge request stays closed.
  EXPECT_EQ(last().body, R"({"title":"New","description":""})");
  EXPECT_EQ(pr->State, models::PRStateClosed);
  EXPECT_EQ(pr->Body, "");

  auto more = prs->Update(ctx, "group/sub", "repo", iid,
                          {.Title = "New", .Body = "b", .TargetBranch = "dev", .Labels = {"x"}, .Assignees = {"rev"}});
  ASSERT_TRUE(more);
  // Optional keys appear only when set, in the order target_branch, labels, assignee_ids. rev
  // resolves to 8.
  EXPECT_EQ(last().body, R"({"title":"New","description":"b","target_branch":"dev","labels":"x","assignee_ids":[8]})");
  EXPECT_EQ(more->TargetBranch, "dev");
  EXPECT_EQ(more->Assignees[0].Login, "rev");
}

TEST_F(GitLabMR, CloseAndReopenByStateEvent) {
  auto iid = gl.addMergeRequest(P, {.title = "x"});
  // Close and Reopen return an error value that is empty on success. Each is one PUT carrying a
  // state_event, and the fake's stored state moves between closed and opened.
  EXPECT_FALSE(prs->Close(ctx, "group/sub", "repo", iid));
  EXPECT_EQ(last().method + " " + last().rawPath, "PUT /projects/" + PE + "/merge_requests/1");
  EXPECT_EQ(last().body, R"({"state_event":"close"})");
  EXPECT_EQ(gl.mergeRequest(P, iid)["state"], "closed");
  EXPECT_FALSE(prs->Reopen(ctx, "group/sub", "repo", iid));
  EXPECT_EQ(last().body, R"({"state_event":"reopen"})");
  EXPECT_EQ(gl.mergeRequest(P, iid)["state"], "opened");
  EXPECT_EQ(http::StatusOf(prs->Close(ctx, "group/sub", "repo", 5)), 404);
}

TEST_F(GitLabMR, Merge) {
  struct Case {
    models::PRMergeOptions opts;
    std::string wantBody;
  };
  // Empty options and an explicit merge method both send "{}", so merge is the default. Squash
  // adds squash:true. A commit message and DeleteBranch become merge_commit_message and
  // should_remove_source_branch.
  const Case cases[] = {
      {{}, "{}"},
      {{.Method = models::MergeMethodMerge}, "{}"},
      {{.CommitMessage = "Merge it", .DeleteBranch = true},
       R"({"merge_commit_message":"Merge it","should_remove_source_branch":true})"},
      {{.Method = models::MergeMethodSquash}, R"({"squash":true})"},
  };
  for (const auto& c : cases) {
    // Each case merges a fresh merge request, since an already merged one is refused (see the last
    // check).
    auto iid = gl.addMergeRequest(P, {.title = "m"});
    ASSERT_FALSE(prs->Merge(ctx, "group/sub", "repo", iid, c.opts)) << c.wantBody;
    EXPECT_EQ(last().method + " " + last().rawPath, "PUT /projects/" + PE + "/merge_requests/" + std::to_string(iid) + "/merge");
    EXPECT_EQ(last().body, c.wantBody);
    EXPECT_EQ(gl.mergeRequest(P, iid)["state"], "merged");
  }
  // Merge request 1 was merged by the first case, so its state reads merged and MergedAt is set.
  auto merged = prs->Get(ctx, "group/sub", "repo", 1);
  EXPECT_EQ(merged->State, models::PRStateMerged);
  EXPECT_TRUE(merged->MergedAt);

  // GitLab cannot be told to rebase one merge request: refused before any request.
  auto iid = gl.addMergeRequest(P, {.title = "r"});
  // Counting the requests shows that the rebase method and the unknown method are both refused
  // without any request.
  auto before = gl.requests().size();
  auto rebase = prs->Merge(ctx, "group/sub", "repo", iid, {.Method = models::MergeMethodRebase});
  EXPECT_EQ(rebase.what(), "GitLab does not support choosing the rebase merge method");
  // The rebase refusal wraps ErrNotSupported, so callers can match it by type rather than by text.
  EXPECT_TRUE(core::As<models::ErrNotSupported>(rebase));
  auto odd = prs->Merge(ctx, "group/sub", "repo", iid, {.Method = models::MergeMethod("fast-forward")});
  EXPECT_EQ(odd.what(), "unknown merge method \"fast-forward\": use merge, squash or rebase");
  EXPECT_EQ(gl.requests().size(), before);

  auto again = prs->Merge(ctx, "group/sub", "repo", 1, {});
  // Merging an already merged request gets the fake's 405. The error keeps the method, full URL,
  // status and body.
  EXPECT_EQ(again.what(), "PUT " + gl.apiURL() + "/projects/" + PE + "/merge_requests/1/merge: 405 {message: 405 Method Not Allowed}");
}

TEST_F(GitLabMR, DiffJoinsTheChanges) {
  auto iid = gl.addMergeRequest(P, {.title = "d",
                                    .changes = {{"VERSION", "VERSION", "@@ -1 +1 @@\n-1.9.7\n+1.9.8\n"},
                                                {"old.txt", "new.txt", "@@ -1,2 +1,2 @@\n a\n-b\n+c\n"}}});
  auto diff = prs->Diff(ctx, "group/sub", "repo", iid);
  ASSERT_TRUE(diff) << diff.err().what();
  EXPECT_EQ(last().rawPath, "/projects/" + PE + "/merge_requests/1/changes");
  // Each change becomes "--- a/<old path>" and "+++ b/<new path>" lines followed by its diff text.
  // Changes are joined with nothing between them, and a rename shows both names.
  EXPECT_EQ(*diff,
            "--- a/VERSION\n+++ b/VERSION\n@@ -1 +1 @@\n-1.9.7\n+1.9.8\n"
            "--- a/old.txt\n+++ b/new.txt\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n");
  // A merge request without changes gives an empty diff, not an error.
  auto none = prs->Diff(ctx, "group/sub", "repo", gl.addMergeRequest(P, {.title = "empty"}));
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");
  EXPECT_EQ(http::StatusOf(prs->Diff(ctx, "group/sub", "repo", 99).err()), 404);
}

TEST_F(GitLabMR, NotesAreComments) {
  auto iid = gl.addMergeRequest(P, {.title = "n"});
  gl.addNote(P, "merge_requests", iid, "jdoe", "looks good");
  // The trailing true stores this note as a system note.
  gl.addNote(P, "merge_requests", iid, "root", "approved this merge request", true);
  auto list = prs->Comments(ctx, "group/sub", "repo", iid);
  ASSERT_TRUE(list) << list.err().what();
  EXPECT_EQ(last().rawPath, "/projects/" + PE + "/merge_requests/1/notes");
  // Comments are read with no query parameters at all.
  EXPECT_EQ(last().query, "");
  ASSERT_EQ(list->size(), 2u);
  // The note added last comes first, so the system note is at index 0. It keeps its system flag
  // and its author's email.
  EXPECT_EQ((*list)[0].Body, "approved this merge request");
  EXPECT_TRUE((*list)[0].IsSystem);
  EXPECT_EQ((*list)[0].Author.Email, "admin@example.com");
  EXPECT_EQ((*list)[1].Author.Login, "jdoe");
  EXPECT_FALSE((*list)[1].IsSystem);

  auto added = prs->AddComment(ctx, "group/sub", "repo", iid, "ship it");
  ASSERT_TRUE(added);
  EXPECT_EQ(last().method + " " + last().rawPath, "POST /projects/" + PE + "/merge_requests/1/notes");
  EXPECT_EQ(last().body, R"({"body":"ship it"})");
  EXPECT_EQ(added->Body, "ship it");
  EXPECT_EQ(added->Author.Login, "root");
  // The returned comment carries the body, author and a non-zero ID from the server's answer, not
  // only what was sent.
  EXPECT_NE(added->ID, 0);
}

TEST_F(GitLabMR, RequestReviewAddsToTheReviewers) {
  auto iid = gl.addMergeRequest(P, {.title = "r", .reviewers = {"jdoe"}});
  EXPECT_FALSE(prs->RequestReview(ctx, "group/sub", "repo", iid, {"rev", "jdoe"}));
  // Each name is resolved first. The merge request is then read for its current reviewers, and the
  // combined list is written back in one PUT.
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /users?username=rev", "GET /users?username=jdoe",
                                              "GET /projects/" + PE + "/merge_requests/1",
                                              "PUT /projects/" + PE + "/merge_requests/1"}));
  // The existing reviewer jdoe (7) stays first and rev (8) is appended. jdoe, asked again, is not
  // duplicated.
  EXPECT_EQ(last().body, R"({"reviewer_ids":[7,8]})");
  EXPECT_EQ(gl.mergeRequest(P, iid)["reviewers"].size(), 2u);

  auto ghost = prs->RequestReview(ctx, "group/sub", "repo", iid, {"ghost"});
  // An unknown name fails the whole request with "user not found".
  EXPECT_EQ(ghost.what(), "user not found: ghost");
  // A missing merge request gives 404.
  EXPECT_EQ(http::StatusOf(prs->RequestReview(ctx, "group/sub", "repo", 9, {"rev"})), 404);
}

}  // namespace
}  // namespace kov::adapter::gitlab
