// The GitHub adapter's issue service against the fake GitHub.
#include <gtest/gtest.h>

#include "adapter/github/convert.hpp"
#include "models/errors.hpp"
#include "service_fixture.hpp"

namespace kov::adapter::github {
namespace {

using testing::FakeGitHub;
using testing::GHIssue;
using testing::RecordedRequest;

const core::Context ctx;

class GitHubIssue : public GitHubServiceTest {
 protected:
  void SetUp() override {
    GitHubServiceTest::SetUp();
    if (HasFatalFailure()) return;
    // Taken from the adapter once the base setup has succeeded.
    issues = adapter->Issue();
  }
  // Keeps the list's order, so comparing titles also checks the order the API returned.
  std::vector<std::string> titles(const core::List<models::Issue>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.Title);
    return out;
  }

  std::shared_ptr<service::IssueService> issues;
};

// A null options pointer gives an empty query, and default options encode to an empty string.
TEST(GitHubConvertIssue, ListOptionsToQuery) {
  EXPECT_TRUE(ConvertGithubIssueListOptions(nullptr).empty());
  models::IssueListOptions none;
  EXPECT_EQ(ConvertGithubIssueListOptions(&none).Encode(), "");
  // Author is sent as creator, Limit as per_page, SortBy as sort and SortDir as direction; the
  // labels are joined with a comma, which is encoded as %2C; Search is not sent; and the keys come
  // out in alphabetical order.
  models::IssueListOptions all{.State = models::IssueStateClosed,
                               .Author = "octocat",
                               .Assignee = "hubot",
                               .Labels = {"bug", "ui"},
                               .Search = "not sent",
                               .Limit = 10,
                               .Page = 2,
                               .SortBy = "updated",
                               .SortDir = "asc"};
  EXPECT_EQ(ConvertGithubIssueListOptions(&all).Encode(),
            "assignee=hubot&creator=octocat&direction=asc&labels=bug%2Cui&page=2&per_page=10&sort=updated&state=closed");
}

// The fake returns the newest first, so the pull request added last comes first and is flagged
// IsPR; the issues endpoint lists pull requests too.
TEST_F(GitHubIssue, ListFiltersAndMarksPullRequests) {
  gh.addIssue("octo", "hello", {.title = "bug one", .labels = {"bug"}});
  gh.addIssue("octo", "hello", {.title = "by hubot", .author = "hubot", .assignees = {"octocat"}});
  gh.addIssue("octo", "hello", {.title = "closed", .state = "closed"});
  gh.addPull("octo", "hello", {.title = "a pull request"});

  // Empty options send only per_page=100 and no state, and the closed issue is absent from what
  // the fake returns.
  auto open = issues->List(ctx, "octo", "hello", {});
  ASSERT_TRUE(open) << open.err().what();
  EXPECT_EQ(last().query, "per_page=100");
  EXPECT_EQ(titles(*open), (std::vector<std::string>{"a pull request", "by hubot", "bug one"}));
  EXPECT_TRUE((*open)[0].IsPR);
  EXPECT_FALSE((*open)[1].IsPR);

  // Author and Assignee become creator and assignee in the query, and only the issue matching both
  // comes back.
  auto mine = issues->List(ctx, "octo", "hello", {.Author = "hubot", .Assignee = "octocat"});
  EXPECT_EQ(last().query, "assignee=octocat&creator=hubot&per_page=100");
  EXPECT_EQ(titles(*mine), (std::vector<std::string>{"by hubot"}));

  // State "all" takes in closed issues too, so the label alone decides which issues match.
  auto bugs = issues->List(ctx, "octo", "hello", {.State = models::IssueState("all"), .Labels = {"bug"}});
  EXPECT_EQ(titles(*bugs), (std::vector<std::string>{"bug one"}));

  auto closed = issues->List(ctx, "octo", "hello", {.State = models::IssueStateClosed});
  ASSERT_EQ(closed->size(), 1u);
  EXPECT_EQ((*closed)[0].State, models::IssueStateClosed);
  // A closed issue converts with ClosedAt set.
  EXPECT_TRUE((*closed)[0].ClosedAt);
}

// With 160 issues, a limit of 10 is asked for directly as per_page=10 in one request.
TEST_F(GitHubIssue, ListStopsAtTheLimitAndOtherwiseReadsEveryPage) {
  for (int i = 1; i <= 160; ++i) gh.addIssue("octo", "hello", {.title = "issue " + std::to_string(i)});

  auto ten = issues->List(ctx, "octo", "hello", {.Limit = 10});
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->size(), 10u);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /repos/octo/hello/issues?per_page=10"}));

  // A limit of 120 reads pages of 100 and cuts the result at 120; because the newest come first,
  // the 120th title is issue 41 (160 down to 41).
  auto many = issues->List(ctx, "octo", "hello", {.Limit = 120, .Page = 1});
  ASSERT_TRUE(many);
  EXPECT_EQ(many->size(), 120u);
  EXPECT_EQ((*many)[119].Title, "issue 41");
  EXPECT_EQ(sent(1), (std::vector<std::string>{"GET /repos/octo/hello/issues?page=1&per_page=100",
                                               "GET /repos/octo/hello/issues?page=2&per_page=100"}));

  // No limit: every page from the one asked for, at the API's page size.
  auto all = issues->List(ctx, "octo", "hello", {.Page = 4});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 160u - 90u);
  EXPECT_EQ(sent(3).size(), 3u);
  EXPECT_EQ(sent(3).back(), "GET /repos/octo/hello/issues?page=6");
}

// With 140 issues the first page of 100 succeeds; the page-2 request is made to fail once with a
// 500.
TEST_F(GitHubIssue, ListFailureOnALaterPageReturnsNothing) {
  for (int i = 1; i <= 140; ++i) gh.addIssue("octo", "hello", {.title = "i" + std::to_string(i)});
  gh.server()
      .on("GET", "/api/v3/repos/octo/hello/issues?page=2&per_page=100")
      .reply(500, R"({"message":"Server Error"})")
      .times(1);
  auto list = issues->List(ctx, "octo", "hello", {});
  // The 100 issues already read are dropped, and the caller gets only the error.
  ASSERT_FALSE(list);
  EXPECT_EQ(http::StatusOf(list.err()), 500);
  // The message holds the method, the full URL, the status, GitHub's message and a bracketed list
  // of field errors, here empty.
  EXPECT_EQ(list.err().what(),
            "GET " + gh.apiURL() + "/repos/octo/hello/issues?page=2&per_page=100: 500 Server Error []");
}

// The issue is closed, so its milestone counts one closed issue, and the comment added to it is
// not reflected in CommentCount.
TEST_F(GitHubIssue, GetConverts) {
  auto ms = gh.addMilestone("octo", "hello", "v1.0");
  auto n = gh.addIssue("octo", "hello",
                       {.title = "Found a bug",
                        .body = "I'm having a problem with this.",
                        .author = "hubot",
                        .state = "closed",
                        .labels = {"bug", "help"},
                        .assignees = {"octocat", "hubot"},
                        .milestone = "v1.0"});
  gh.addComment("octo", "hello", n, "octocat", "noted");
  auto issue = issues->Get(ctx, "octo", "hello", n);
  ASSERT_TRUE(issue) << issue.err().what();
  EXPECT_EQ(last().path, "/repos/octo/hello/issues/1");
  auto raw = gh.issue("octo", "hello", n);
  EXPECT_EQ(issue->ID, raw["id"].get<std::int64_t>());
  EXPECT_EQ(issue->Number, n);
  EXPECT_EQ(issue->Title, "Found a bug");
  EXPECT_EQ(issue->Body, "I'm having a problem with this.");
  EXPECT_EQ(issue->State, models::IssueStateClosed);
  EXPECT_EQ(issue->Author.Login, "hubot");
  ASSERT_EQ(issue->Assignees.size(), 2u);
  EXPECT_EQ(issue->Assignees[0].Login, "octocat");
  ASSERT_EQ(issue->Labels.size(), 2u);
  EXPECT_EQ(issue->Labels[1].Name, "help");
  ASSERT_TRUE(issue->Milestone);
  EXPECT_EQ(issue->Milestone->Number, ms);
  EXPECT_EQ(issue->Milestone->ClosedIssues, 1);
  EXPECT_EQ(issue->CommentCount, 0) << "not taken from the answer";
  EXPECT_FALSE(issue->IsPR);
  EXPECT_EQ(issue->URL, "https://github.com/octo/hello/issues/1");
  ASSERT_TRUE(issue->ClosedAt);
  EXPECT_EQ(issue->ClosedAt->FormatRFC3339(), raw["closed_at"]);
  EXPECT_EQ(issue->Platform, models::PlatformGitHub);

  // An unknown issue number and an unknown repository both come back as 404.
  EXPECT_EQ(http::StatusOf(issues->Get(ctx, "octo", "hello", 77).err()), 404);
  EXPECT_EQ(http::StatusOf(issues->Get(ctx, "octo", "nowhere", 1).err()), 404);
}

// Only the title is given, so the body holds nothing but the title; the author is the
// authenticated user.
TEST_F(GitHubIssue, CreateSendsOnlyWhatIsGiven) {
  auto issue = issues->Create(ctx, "octo", "hello", {.Title = "Found a bug"});
  ASSERT_TRUE(issue) << issue.err().what();
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /repos/octo/hello/issues"}));
  EXPECT_EQ(last().body, R"({"title":"Found a bug"})");
  EXPECT_EQ(issue->Number, 1);
  EXPECT_EQ(issue->State, models::IssueStateOpen);
  EXPECT_EQ(issue->Author.Login, "octocat");

  // A milestone given by its title is first looked up among all milestones, open and closed;
  // "Sprint 3" is the second one created, so its number 2 is what is sent.
  gh.addMilestone("octo", "hello", "v1");
  gh.addMilestone("octo", "hello", "Sprint 3");
  auto full = issues->Create(ctx, "octo", "hello",
                             {.Title = "T", .Body = "B", .Labels = {"bug"}, .Assignees = {"hubot"}, .Milestone = "Sprint 3"});
  ASSERT_TRUE(full) << full.err().what();
  EXPECT_EQ(sent(1), (std::vector<std::string>{"GET /repos/octo/hello/milestones?per_page=100&state=all",
                                               "POST /repos/octo/hello/issues"}));
  EXPECT_EQ(last().body, R"({"title":"T","body":"B","labels":["bug"],"assignees":["hubot"],"milestone":2})");
  EXPECT_EQ(full->Milestone->Title, "Sprint 3");
  EXPECT_EQ(full->Assignees[0].Login, "hubot");

  // An empty title is still sent; the 422 comes back with GitHub's field errors rendered inside
  // the brackets.
  auto missing = issues->Create(ctx, "octo", "hello", {.Title = ""});
  EXPECT_EQ(missing.err().what(), "POST " + gh.apiURL() +
                                      "/repos/octo/hello/issues: 422 Validation Failed "
                                      "[{Resource:Issue Field:title Code:missing_field Message:}]");
  // A milestone title with no match is reported as ErrNotFound.
  auto unknown = issues->Create(ctx, "octo", "hello", {.Title = "x", .Milestone = "nope"});
  EXPECT_TRUE(core::As<models::ErrNotFound>(unknown.err()));
}

// The PATCH carries only the title and labels: no state is sent, so the closed issue stays closed,
// and the empty body is left out, so the stored body is kept.
TEST_F(GitHubIssue, UpdateLeavesTheStateAlone) {
  auto n = gh.addIssue("octo", "hello", {.title = "Old", .body = "keep", .state = "closed", .labels = {"a"}});
  auto issue = issues->Update(ctx, "octo", "hello", n, {.Title = "New", .Labels = {"b", "c"}});
  ASSERT_TRUE(issue) << issue.err().what();
  EXPECT_EQ(last().method + " " + last().path, "PATCH /repos/octo/hello/issues/1");
  EXPECT_EQ(last().body, R"({"title":"New","labels":["b","c"]})");
  EXPECT_EQ(issue->State, models::IssueStateClosed) << "editing a closed issue does not reopen it";
  EXPECT_EQ(issue->Body, "keep") << "an empty body is not sent";
  ASSERT_EQ(issue->Labels.size(), 2u);
  EXPECT_EQ(issue->Labels[0].Name, "b");
}

// Close and Reopen each PATCH the issue with the state alone, and an empty error means success.
TEST_F(GitHubIssue, CloseReopenAndComments) {
  auto n = gh.addIssue("octo", "hello", {.title = "x"});
  EXPECT_FALSE(issues->Close(ctx, "octo", "hello", n));
  EXPECT_EQ(last().body, R"({"state":"closed"})");
  EXPECT_EQ(gh.issue("octo", "hello", n)["state"], "closed");
  EXPECT_FALSE(issues->Reopen(ctx, "octo", "hello", n));
  EXPECT_EQ(last().body, R"({"state":"open"})");
  EXPECT_EQ(gh.issue("octo", "hello", n)["state"], "open");
  EXPECT_EQ(http::StatusOf(issues->Reopen(ctx, "octo", "hello", 9)), 404);

  // The comment returned by AddComment is equal to the one that Comments lists afterwards.
  auto c = issues->AddComment(ctx, "octo", "hello", n, "first");
  ASSERT_TRUE(c);
  EXPECT_EQ(last().method + " " + last().path, "POST /repos/octo/hello/issues/1/comments");
  EXPECT_EQ(last().body, R"({"body":"first"})");
  auto list = issues->Comments(ctx, "octo", "hello", n);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0], *c);
  EXPECT_EQ((*list)[0].Author.Login, "octocat");

  // An issue with no comments gives an empty list, not a nil one.
  auto empty = issues->Comments(ctx, "octo", "hello", gh.addIssue("octo", "hello", {.title = "quiet"}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(empty->IsNil());
}

// SetLabels PUTs the whole array and replaces whatever labels the issue had.
TEST_F(GitHubIssue, SetLabelsAndSetAssigneesReplace) {
  auto n = gh.addIssue("octo", "hello", {.title = "x", .labels = {"old"}, .assignees = {"octocat"}});
  EXPECT_FALSE(issues->SetLabels(ctx, "octo", "hello", n, {"bug", "p1"}));
  EXPECT_EQ(last().method + " " + last().path, "PUT /repos/octo/hello/issues/1/labels");
  EXPECT_EQ(last().body, R"(["bug","p1"])");
  EXPECT_EQ(gh.issue("octo", "hello", n)["labels"].size(), 2u);

  // An empty list is still sent as [] and removes every label.
  EXPECT_FALSE(issues->SetLabels(ctx, "octo", "hello", n, {}));
  EXPECT_EQ(last().body, "[]");
  EXPECT_TRUE(gh.issue("octo", "hello", n)["labels"].empty());

  // Assignees are set by PATCHing the issue itself, which likewise replaces the whole set.
  EXPECT_FALSE(issues->SetAssignees(ctx, "octo", "hello", n, {"hubot"}));
  EXPECT_EQ(last().method + " " + last().path, "PATCH /repos/octo/hello/issues/1");
  EXPECT_EQ(last().body, R"({"assignees":["hubot"]})");
  ASSERT_EQ(gh.issue("octo", "hello", n)["assignees"].size(), 1u);
  EXPECT_EQ(gh.issue("octo", "hello", n)["assignees"][0]["login"], "hubot");
  // An empty list clears them (the command's --clear).
  EXPECT_FALSE(issues->SetAssignees(ctx, "octo", "hello", n, {}));
  EXPECT_EQ(last().body, R"({"assignees":[]})");
  EXPECT_TRUE(gh.issue("octo", "hello", n)["assignees"].empty());
  // An unknown issue number makes SetLabels fail with a 404.
  EXPECT_EQ(http::StatusOf(issues->SetLabels(ctx, "octo", "hello", 5, {"x"})), 404);
}

}  // namespace
}  // namespace kov::adapter::github
