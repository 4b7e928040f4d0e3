// The GitLab adapter's issue service against the fake GitLab.
#include <gtest/gtest.h>

#include "models/errors.hpp"
#include "service_fixture.hpp"

namespace kov::adapter::gitlab {
namespace {

using testing::FakeGitLab;
using testing::RecordedRequest;

const core::Context ctx;
// P is the project path and PE its URL-encoded form, as it appears in request paths.
const std::string P = "team/app";
const std::string PE = "team%2Fapp";

class GitLabIssue : public GitLabServiceTest {
 protected:
  GitLabIssue() : GitLabServiceTest(P) {}
  // If the base SetUp fails fatally there is nothing to seed. The user added here gets id 9, which
  // the assignee cases rely on.
  void SetUp() override {
    GitLabServiceTest::SetUp();
    if (HasFatalFailure()) return;
    gl.addUser({.username = "bob", .id = 9, .name = "Bob"});
    // The service is fetched once per test, after seeding.
    issues = adapter->Issue();
  }

  std::shared_ptr<service::IssueService> issues;
};

TEST_F(GitLabIssue, ListSendsGitLabsFilters) {
  gl.addIssue(P, {.title = "crash", .author = "jdoe", .labels = {"bug", "p1"}, .assignees = {"bob"}});
  gl.addIssue(P, {.title = "idea", .state = "closed"});

  struct Case {
    models::IssueListOptions opts;
    std::string wantQuery;
    std::vector<std::string> wantTitles;
  };
  // per_page=100 is always sent. Other parameters appear in sorted order and only when set, labels
  // are comma-joined with the comma escaped as %2C, and states map to opened and closed. Results
  // come newest first, so limit 1 with page 2 returns the older issue.
  const Case cases[] = {
      {{}, "per_page=100", {"idea", "crash"}},
      {{.State = models::IssueStateOpen}, "per_page=100&state=opened", {"crash"}},
      {{.State = models::IssueStateClosed}, "per_page=100&state=closed", {"idea"}},
      {{.Author = "jdoe", .Assignee = "bob", .Labels = {"bug", "p1"}, .Search = "cra"},
       "assignee_username=bob&author_username=jdoe&labels=bug%2Cp1&per_page=100&search=cra",
       {"crash"}},
      {{.Limit = 1, .Page = 2, .SortBy = "created_at", .SortDir = "desc"},
       "order_by=created_at&page=2&per_page=1&sort=desc",
       {"crash"}},
  };
  for (const auto& c : cases) {
    auto list = issues->List(ctx, "team", "app", c.opts);
    ASSERT_TRUE(list) << list.err().what();
    EXPECT_EQ(last().rawPath, "/projects/" + PE + "/issues");
    EXPECT_EQ(last().query, c.wantQuery);
    std::vector<std::string> titles;
    for (const auto& i : *list) titles.push_back(i.Title);
    EXPECT_EQ(titles, c.wantTitles) << c.wantQuery;
  }
  // A search with no match gives an empty list that is not nil.
  auto none = issues->List(ctx, "team", "app", {.Search = "zzz"});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->IsNil());
  EXPECT_TRUE(none->empty());
}

TEST_F(GitLabIssue, ListStopsAtTheLimit) {
  // 45 issues with limit 30 give a single request with per_page=30 and no follow-up page.
  for (int i = 1; i <= 45; ++i) gl.addIssue(P, {.title = "i" + std::to_string(i)});
  auto list = issues->List(ctx, "team", "app", {.Limit = 30});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 30u);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET /projects/" + PE + "/issues?per_page=30"}));
  // failNext makes the next matching request fail. The error text then holds the method, the full
  // URL with its query, the status and the body.
  gl.failNext("GET", "/projects/" + PE + "/issues", 500, "Internal Server Error");
  auto failed = issues->List(ctx, "team", "app", {.Limit = 30});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.err().what(),
            "GET " + gl.apiURL() + "/projects/" + PE + "/issues?per_page=30: 500 {message: 500 Internal Server Error}");
}

TEST_F(GitLabIssue, GetConverts) {
  auto ms = gl.addMilestone(P, "v2");
  auto iid = gl.addIssue(P, {.title = "crash", .description = "it crashes", .author = "jdoe", .state = "closed",
                             .labels = {"bug"}, .assignees = {"bob", "jdoe"}, .milestone = "v2"});
  auto issue = issues->Get(ctx, "team", "app", iid);
  ASSERT_TRUE(issue) << issue.err().what();
  EXPECT_EQ(last().rawPath, "/projects/" + PE + "/issues/1");
  auto raw = gl.issue(P, iid);
  EXPECT_EQ(issue->ID, raw["id"].get<std::int64_t>());
  EXPECT_EQ(issue->Number, 1);
  EXPECT_EQ(issue->Body, "it crashes");
  EXPECT_EQ(issue->State, models::IssueStateClosed);
  EXPECT_TRUE(issue->ClosedAt);
  EXPECT_EQ(issue->Author.Login, "jdoe");
  ASSERT_EQ(issue->Assignees.size(), 2u);
  EXPECT_EQ(issue->Assignees[0].ID, 9);
  EXPECT_EQ(issue->Labels[0].Name, "bug");
  ASSERT_TRUE(issue->Milestone);
  EXPECT_EQ(issue->Milestone->ID, ms);
  EXPECT_EQ(issue->URL, "https://gitlab.example.com/team/app/-/issues/1");
  EXPECT_EQ(issue->Platform, models::PlatformGitLab);
  // An unknown issue number gives a 404.
  EXPECT_EQ(http::StatusOf(issues->Get(ctx, "team", "app", 3).err()), 404);
}

TEST_F(GitLabIssue, CreateAndUpdate) {
  auto plain = issues->Create(ctx, "team", "app", {.Title = "T"});
  ASSERT_TRUE(plain) << plain.err().what();
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST /projects/" + PE + "/issues"}));
  // A minimal create still sends an empty description.
  EXPECT_EQ(last().body, R"({"title":"T","description":""})");
  EXPECT_EQ(plain->Author.Login, "root");

  auto ms = gl.addMilestone(P, "v1");
  auto full = issues->Create(ctx, "team", "app",
                             {.Title = "T2", .Body = "B", .Labels = {"bug", "ui"}, .Assignees = {"bob", "jdoe"}, .Milestone = "v1"});
  ASSERT_TRUE(full) << full.err().what();
  // sent(1) skips the first create. Each assignee name is looked up in turn, then the milestone by
  // title, before the POST, whose body carries ids 9 and 7 for the two users plus the milestone's
  // id.
  EXPECT_EQ(sent(1), (std::vector<std::string>{"GET /users?username=bob", "GET /users?username=jdoe",
                                               "GET /projects/" + PE + "/milestones?include_ancestors=true&title=v1",
                                               "POST /projects/" + PE + "/issues"}));
  EXPECT_EQ(last().body, R"({"title":"T2","description":"B","labels":"bug,ui","assignee_ids":[9,7],"milestone_id":)" +
                             std::to_string(ms) + "}");
  EXPECT_EQ(full->Assignees.size(), 2u);
  EXPECT_EQ(full->Milestone->Title, "v1");

  auto ghost = issues->Create(ctx, "team", "app", {.Title = "T3", .Assignees = {"ghost"}});
  EXPECT_EQ(ghost.err().what(), "user not found: ghost");
  EXPECT_TRUE(core::As<models::ErrNotFound>(ghost.err()));
  // An empty title is sent anyway, and the fake's 400 reply becomes the error text.
  EXPECT_EQ(issues->Create(ctx, "team", "app", {.Title = ""}).err().what(),
            "POST " + gl.apiURL() + "/projects/" + PE + "/issues: 400 {error: title is missing}");

  // An update keeps the state and sends title and description always.
  ASSERT_FALSE(issues->Close(ctx, "team", "app", full->Number));
  // The update sends only title and description, so the closed state and the labels stay while the
  // empty description clears the body.
  auto updated = issues->Update(ctx, "team", "app", full->Number, {.Title = "T2 edited"});
  ASSERT_TRUE(updated);
  EXPECT_EQ(last().method + " " + last().rawPath, "PUT /projects/" + PE + "/issues/2");
  EXPECT_EQ(last().body, R"({"title":"T2 edited","description":""})");
  EXPECT_EQ(updated->State, models::IssueStateClosed);
  EXPECT_EQ(updated->Body, "");
  EXPECT_EQ(updated->Labels.size(), 2u) << "labels not given are kept";

  // Labels and assignees are sent only when given, with assignees as resolved ids.
  auto relabelled = issues->Update(ctx, "team", "app", full->Number, {.Title = "x", .Labels = {"p2"}, .Assignees = {"jdoe"}});
  ASSERT_TRUE(relabelled);
  EXPECT_EQ(last().body, R"({"title":"x","description":"","labels":"p2","assignee_ids":[7]})");
  EXPECT_EQ(relabelled->Labels[0].Name, "p2");
}

TEST_F(GitLabIssue, CloseReopenLabelsAssigneesAndNotes) {
  auto iid = gl.addIssue(P, {.title = "x", .labels = {"old"}, .assignees = {"bob"}});
  EXPECT_FALSE(issues->Close(ctx, "team", "app", iid));
  EXPECT_EQ(last().body, R"({"state_event":"close"})");
  EXPECT_EQ(gl.issue(P, iid)["state"], "closed");
  EXPECT_FALSE(issues->Reopen(ctx, "team", "app", iid));
  EXPECT_EQ(last().body, R"({"state_event":"reopen"})");
  EXPECT_EQ(gl.issue(P, iid)["state"], "opened");

  // SetLabels sends only labels, comma-joined; an empty list sends an empty string, which clears
  // them.
  EXPECT_FALSE(issues->SetLabels(ctx, "team", "app", iid, {"a", "b"}));
  EXPECT_EQ(last().method + " " + last().rawPath, "PUT /projects/" + PE + "/issues/1");
  EXPECT_EQ(last().body, R"({"labels":"a,b"})");
  EXPECT_EQ(gl.issue(P, iid)["labels"], (nlohmann::json{"a", "b"}));
  EXPECT_FALSE(issues->SetLabels(ctx, "team", "app", iid, {}));
  EXPECT_EQ(last().body, R"({"labels":""})");
  EXPECT_TRUE(gl.issue(P, iid)["labels"].empty());

  EXPECT_FALSE(issues->SetAssignees(ctx, "team", "app", iid, {"jdoe"}));
  EXPECT_EQ(last().body, R"({"assignee_ids":[7]})");
  EXPECT_EQ(gl.issue(P, iid)["assignees"].size(), 1u);
  EXPECT_EQ(gl.issue(P, iid)["assignees"][0]["username"], "jdoe");
  auto before = gl.requests().size();
  // Every name is resolved before any change, so the unknown second name stops the call after two
  // user look-ups and no PUT.
  EXPECT_EQ(issues->SetAssignees(ctx, "team", "app", iid, {"jdoe", "ghost"}).what(), "user not found: ghost");
  EXPECT_EQ(gl.requests().size(), before + 2) << "two look-ups and no change";

  // The note put straight into the fake comes after the one created through the service, so notes
  // are listed newest first.
  gl.addNote(P, "issues", iid, "bob", "first!");
  auto c = issues->AddComment(ctx, "team", "app", iid, "second");
  ASSERT_TRUE(c);
  EXPECT_EQ(last().method + " " + last().rawPath, "POST /projects/" + PE + "/issues/1/notes");
  EXPECT_EQ(last().body, R"({"body":"second"})");
  auto notes = issues->Comments(ctx, "team", "app", iid);
  ASSERT_TRUE(notes);
  EXPECT_EQ(last().rawPath, "/projects/" + PE + "/issues/1/notes");
  ASSERT_EQ(notes->size(), 2u);
  EXPECT_EQ((*notes)[0], *c);
  EXPECT_EQ((*notes)[1].Author.Login, "bob");
  // Notes of an unknown issue give a 404.
  EXPECT_EQ(http::StatusOf(issues->Comments(ctx, "team", "app", 8).err()), 404);
}

}  // namespace
}  // namespace kov::adapter::gitlab
