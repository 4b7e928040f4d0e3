// Gitea and Forgejo issues, pull requests, labels and comments against the
// fake server of each kind: the requests sent and the records made.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitea {
namespace {

// The fixture gives each test an adapter signed in as alice on alice/repo, run once against each
// kind of fake server.
class GiteaIssues : public GiteaService {};
KOV_GITEA_KINDS(GiteaIssues);

// The repository holds an open labelled and assigned issue, a closed issue and a pull request. The
// pull request never appears because each listing asks for type=issues.
TEST_P(GiteaIssues, ListSendsTheFiltersAndLeavesPullRequestsOut) {
  fake.addUser({.login = "bert"});
  fake.addIssue("alice", "repo", {.title = "Bug", .labels = {"bug"}, .assignees = {"bert"}});
  fake.addIssue("alice", "repo", {.title = "Old", .state = "closed"});
  fake.addPull("alice", "repo", {.title = "A pull request"});
  // The query is the exact string the fake records, with its keys in alphabetical order. With no
  // options the page size is limit=50 and no state is sent. Author maps to created_by and Assignee
  // to assigned_by.
  struct Case {
    const char* name;
    models::IssueListOptions opts;
    std::string query;
    std::vector<std::string> titles;
  } cases[] = {
      {"no options", {}, "limit=50&type=issues", {"Bug"}},
      {"closed", {.State = models::IssueStateClosed}, "limit=50&state=closed&type=issues", {"Old"}},
      {"filters",
       {.State = models::IssueStateOpen, .Author = "alice", .Assignee = "bert", .Labels = {"bug"}},
       "assigned_by=bert&created_by=alice&labels=bug&limit=50&state=open&type=issues",
       {"Bug"}},
      {"limit", {.Limit = 1}, "limit=1&type=issues", {"Bug"}},
  };
  // Starting lines() at the count taken before the call compares only the request of this case.
  for (const auto& c : cases) {
    auto from = count();
    auto list = a->Issue()->List(ctx, "alice", "repo", c.opts);
    ASSERT_TRUE(list) << c.name << ": " << list.err().what();
    std::vector<std::string> titles;
    for (const auto& i : *list) titles.push_back(i.Title);
    EXPECT_EQ(titles, c.titles) << c.name;
    EXPECT_EQ(lines(from), std::vector<std::string>{"GET /repos/alice/repo/issues?" + c.query}) << c.name;
  }
}

// In the limited listing the server caps a page at 3, so "limit=5" returns I8, I7 and I6. Page 2
// returns I5, I4 and I3, and the listing keeps only the first two to stop at five, with the newest
// first.
TEST_P(GiteaIssues, ListsStopAtTheLimitWithTheLargestPage) {
  fake.setPageSizes(2, 3);
  for (int i = 1; i <= 8; ++i) fake.addIssue("alice", "repo", {.title = "I" + std::to_string(i)});
  auto list = a->Issue()->List(ctx, "alice", "repo", {.Limit = 5});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 5u);
  // The server caps the page at 3: the next page is read and the listing
  // stops once five are in.
  auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "GET /repos/alice/repo/issues?limit=5&type=issues");
  EXPECT_EQ(got[1], "GET /repos/alice/repo/issues?limit=5&page=2&type=issues");
  EXPECT_EQ(list->front().Title, "I8");  // newest first, none skipped
  EXPECT_EQ(list->back().Title, "I4");

  // Without a limit: every page, of the largest size the server gives, and
  // no limit=0.
  auto from = count();
  // Without a limit, 50 is asked for but 3 come back each time. The 8 issues arrive as 3, 3 and 2,
  // and the short third page ends the listing after three requests.
  auto all = a->Issue()->List(ctx, "alice", "repo", {});
  ASSERT_TRUE(all) << all.err().what();
  EXPECT_EQ(all->size(), 8u);
  EXPECT_EQ(lines(from), (std::vector<std::string>{"GET /repos/alice/repo/issues?limit=50&type=issues",
                                                   "GET /repos/alice/repo/issues?limit=50&page=2&type=issues",
                                                   "GET /repos/alice/repo/issues?limit=50&page=3&type=issues"}));
}

// A closed issue carries ClosedAt. A null assignees field becomes an empty list. The milestone
// number equals its ID on Forgejo and is 0 on Gitea.
TEST_P(GiteaIssues, ConvertsAsTheServerAnswers) {
  auto n = fake.addIssue("alice", "repo", {.title = "T", .body = "B", .state = "closed", .milestone = "v1"});
  auto i = a->Issue()->Get(ctx, "alice", "repo", n);
  ASSERT_TRUE(i) << i.err().what();
  EXPECT_EQ(i->Number, n);
  EXPECT_EQ(i->Title, "T");
  EXPECT_EQ(i->Body, "B");
  EXPECT_EQ(i->State, models::IssueStateClosed);
  EXPECT_TRUE(i->ClosedAt.has_value());
  EXPECT_EQ(i->Author.Login, "alice");
  EXPECT_TRUE(i->Assignees.empty());  // the server answers "assignees": null
  ASSERT_TRUE(i->Milestone);
  EXPECT_EQ(i->Milestone->Title, "v1");
  EXPECT_EQ(i->Milestone->Number, forgejo() ? i->Milestone->ID : 0);
  EXPECT_EQ(i->Platform, kind());
  EXPECT_FALSE(i->URL.empty());
}

// Label names are turned into label IDs before the issue is sent, so the body holds bugID.
// Assignees are sent by login.
TEST_P(GiteaIssues, CreateEditAndComment) {
  fake.addUser({.login = "bert"});
  auto bugID = fake.addLabel("alice", "repo", "bug");
  auto created = a->Issue()->Create(ctx, "alice", "repo",
                                    {.Title = "New", .Body = "text", .Labels = {"bug"}, .Assignees = {"bert"}});
  ASSERT_TRUE(created) << created.err().what();
  auto sent = fake.requests().back().json();
  EXPECT_EQ(sent["labels"], nlohmann::json::array({bugID}));
  EXPECT_EQ(sent["assignees"], nlohmann::json::array({"bert"}));
  auto n = created->Number;
  ASSERT_EQ(created->Labels.size(), 1u);
  EXPECT_EQ(created->Labels[0].Name, "bug");

  // Close, Reopen and SetAssignees return only an error, so a false result means success. Each is
  // checked against the fake's stored issue.
  ASSERT_FALSE(a->Issue()->Close(ctx, "alice", "repo", n));
  EXPECT_EQ(fake.issue("alice", "repo", n)["state"], "closed");
  ASSERT_FALSE(a->Issue()->Reopen(ctx, "alice", "repo", n));
  EXPECT_EQ(fake.issue("alice", "repo", n)["state"], "open");
  ASSERT_FALSE(a->Issue()->SetAssignees(ctx, "alice", "repo", n, {"alice"}));
  EXPECT_EQ(fake.issue("alice", "repo", n)["assignees"][0]["login"], "alice");
  // An update that gives only a title leaves the body as it was, because an empty body is not sent
  // as a change.
  auto updated = a->Issue()->Update(ctx, "alice", "repo", n, {.Title = "Renamed"});
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->Title, "Renamed");
  EXPECT_EQ(updated->Body, "text");  // an empty body leaves it

  // The comment made here is the only one on the issue, and its author is the signed-in user.
  auto c = a->Issue()->AddComment(ctx, "alice", "repo", n, "hello");
  ASSERT_TRUE(c) << c.err().what();
  EXPECT_EQ(c->Body, "hello");
  auto comments = a->Issue()->Comments(ctx, "alice", "repo", n);
  ASSERT_TRUE(comments);
  ASSERT_EQ(comments->size(), 1u);
  EXPECT_EQ((*comments)[0].Author.Login, "alice");
}

// Each case is refused by the adapter itself. A title of only spaces counts as empty. Path
// segments are counted from 0 (owner, then repo). Setting labels by name is unsupported on both
// flavours. The zero request count after the loop shows that none of them reached the server.
TEST_P(GiteaIssues, RefusedBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::function<core::Error()> run;
    std::string message;
  } cases[] = {
      {"blank title", [&] { return a->Issue()->Create(ctx, "alice", "repo", {.Title = "  "}).err(); },
       "title is empty"},
      {"blank new title", [&] { return a->Issue()->Update(ctx, "alice", "repo", 1, {.Title = " "}).err(); },
       "title is empty"},
      {"empty comment", [&] { return a->Issue()->AddComment(ctx, "alice", "repo", 1, "").err(); }, "body is empty"},
      {"empty owner", [&] { return a->Issue()->Get(ctx, "", "repo", 1).err(); }, "path segment [0] is empty"},
      {"empty repo", [&] { return a->PR()->List(ctx, "alice", "", {}).err(); }, "path segment [1] is empty"},
      {"labels by name",
       [&] { return a->Issue()->SetLabels(ctx, "alice", "repo", 1, {"bug"}); },
       std::string(forgejo() ? "Forgejo" : "Gitea") + " does not support SetLabels by name (use label IDs)"},
  };
  for (const auto& c : cases) {
    auto err = c.run();
    ASSERT_TRUE(err) << c.name;
    EXPECT_EQ(err.what(), c.message) << c.name;
  }
  EXPECT_EQ(count(), 0u);

  // An unknown label name fails before the issue is made.
  auto err = a->Issue()->Create(ctx, "alice", "repo", {.Title = "T", .Labels = {"nope"}}).err();
  ASSERT_TRUE(core::As<models::ErrNotFound>(err)) << (err ? err.what() : "");
  EXPECT_EQ(lines(), std::vector<std::string>{"GET /repos/alice/repo/labels?limit=50"});
}

// The pull request tests run against both kinds of fake, sharing the fixture's repository and
// token.
class GiteaPulls : public GiteaService {};
KOV_GITEA_KINDS(GiteaPulls);

// Of the three pull requests only "Open" is open. SortBy is passed through as the sort parameter,
// and the target branch comes back as the fake's default "main".
TEST_P(GiteaPulls, ListAndConvert) {
  fake.addUser({.login = "bert"});
  auto open = fake.addPull("alice", "repo",
                           {.title = "Open", .head = "feat", .reviewers = {"bert"}, .additions = 3, .deletions = 1});
  auto merged = fake.addPull("alice", "repo", {.title = "Merged", .head = "old", .state = "closed", .merged = true});
  fake.addPull("alice", "repo", {.title = "Closed", .head = "gone", .state = "closed"});

  auto list = a->PR()->List(ctx, "alice", "repo", {.State = models::PRStateOpen, .SortBy = "recentupdate"});
  ASSERT_TRUE(list) << list.err().what();
  ASSERT_EQ(list->size(), 1u);
  const auto& p = (*list)[0];
  EXPECT_EQ(p.Number, open);
  EXPECT_EQ(p.State, models::PRStateOpen);
  EXPECT_EQ(p.TargetBranch, "main");
  EXPECT_EQ(p.SourceBranch, "feat");
  EXPECT_EQ(p.Additions, 3);
  EXPECT_EQ(p.Platform, kind());
  ASSERT_EQ(p.Reviewers.size(), 1u);
  EXPECT_EQ(p.Reviewers[0].Login, "bert");
  EXPECT_EQ(lines(), std::vector<std::string>{"GET /repos/alice/repo/pulls?limit=50&sort=recentupdate&state=open"});

  // "merged" is the closed ones that were merged.
  auto m = a->PR()->List(ctx, "alice", "repo", {.State = models::PRStateMerged});
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 1u);
  EXPECT_EQ((*m)[0].Number, merged);
  EXPECT_EQ((*m)[0].State, models::PRStateMerged);
  EXPECT_TRUE((*m)[0].MergedAt.has_value());

  // A diff is fetched from the pull request's ".diff" path.
  auto diff = a->PR()->Diff(ctx, "alice", "repo", open);
  ASSERT_TRUE(diff) << diff.err().what();
  EXPECT_EQ(lines().back(), "GET /repos/alice/repo/pulls/" + std::to_string(open) + ".diff");
}

// Forgejo needs two requests, because reviewers are requested after creation. Gitea sends them in
// the creation body. Either way the fake's stored pull request ends up with bert as requested
// reviewer.
TEST_P(GiteaPulls, CreateSendsWhatThePlatformTakes) {
  fake.addUser({.login = "bert"});
  fake.addBranch("alice", "repo", "feature");
  auto created = a->PR()->Create(ctx, "alice", "repo",
                                 {.Title = "Add", .Body = "b", .SourceBranch = "feature", .TargetBranch = "main",
                                  .Assignees = {"bert"}, .Reviewers = {"bert"}});
  ASSERT_TRUE(created) << created.err().what();
  EXPECT_EQ(created->Title, "Add");
  auto got = lines();
  auto n = std::to_string(created->Number);
  if (forgejo()) {
    // Forgejo's creation takes no reviewers: they are asked for after it.
    EXPECT_EQ(got, (std::vector<std::string>{"POST /repos/alice/repo/pulls",
                                             "POST /repos/alice/repo/pulls/" + n + "/requested_reviewers"}));
    EXPECT_FALSE(fake.requests()[0].json().contains("reviewers"));
  } else {
    EXPECT_EQ(got, std::vector<std::string>{"POST /repos/alice/repo/pulls"});
    EXPECT_EQ(fake.requests()[0].json()["reviewers"], nlohmann::json::array({"bert"}));
  }
  EXPECT_EQ(fake.pull("alice", "repo", created->Number)["requested_reviewers"][0]["login"], "bert");
}

// A squash with a message sets style "squash" and that title. Empty options give a plain merge,
// whose recorded title is empty on Gitea and "Merge pull request" on Forgejo. The merge body's
// action field is spelled "Do" for Forgejo and "do" for Gitea.
TEST_P(GiteaPulls, MergeFieldsOfEachPlatform) {
  struct Case {
    models::PRMergeOptions opts;
    std::string style, title;
  } cases[] = {
      {{.Method = models::MergeMethodSquash, .CommitMessage = "Squashed"}, "squash", "Squashed"},
      {{}, "merge", forgejo() ? "Merge pull request" : ""},
  };
  for (const auto& c : cases) {
    auto n = fake.addPull("alice", "repo", {.title = "P"});
    ASSERT_FALSE(a->PR()->Merge(ctx, "alice", "repo", n, c.opts));
    EXPECT_EQ(fake.mergeStyle("alice", "repo", n), c.style);
    EXPECT_EQ(fake.mergeTitle("alice", "repo", n), c.title);
    auto body = fake.requests().back().json();
    EXPECT_TRUE(body.contains(forgejo() ? "Do" : "do")) << body.dump();
    auto p = a->PR()->Get(ctx, "alice", "repo", n);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->State, models::PRStateMerged);
  }
  // A refused merge is the server's message.
  auto n = fake.addPull("alice", "repo", {.title = "Closed", .state = "closed"});
  fake.expectRefusals();
  auto err = a->PR()->Merge(ctx, "alice", "repo", n, {});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), std::string("The PR is closed and cannot be merged"));
  EXPECT_EQ(http::StatusOf(err), 405);
}

// Close, Reopen and Update each send one PATCH to the pull request. Its comments are written and
// read through the issue comment endpoints, and RequestReview posts to requested_reviewers.
TEST_P(GiteaPulls, StateChangesCommentsAndReviews) {
  fake.addUser({.login = "bert"});
  auto n = fake.addPull("alice", "repo", {.title = "P"});
  ASSERT_FALSE(a->PR()->Close(ctx, "alice", "repo", n));
  EXPECT_EQ(fake.pull("alice", "repo", n)["state"], "closed");
  ASSERT_FALSE(a->PR()->Reopen(ctx, "alice", "repo", n));
  EXPECT_EQ(fake.pull("alice", "repo", n)["state"], "open");
  auto u = a->PR()->Update(ctx, "alice", "repo", n, {.Title = "P2", .Body = "new body"});
  ASSERT_TRUE(u) << u.err().what();
  EXPECT_EQ(u->Body, "new body");
  ASSERT_TRUE(a->PR()->AddComment(ctx, "alice", "repo", n, "looks good"));
  auto comments = a->PR()->Comments(ctx, "alice", "repo", n);
  ASSERT_TRUE(comments);
  ASSERT_EQ(comments->size(), 1u);
  EXPECT_EQ((*comments)[0].Body, "looks good");
  ASSERT_FALSE(a->PR()->RequestReview(ctx, "alice", "repo", n, {"bert"}));
  auto s = std::to_string(n);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "PATCH /repos/alice/repo/pulls/" + s, "PATCH /repos/alice/repo/pulls/" + s,
                         "PATCH /repos/alice/repo/pulls/" + s, "POST /repos/alice/repo/issues/" + s + "/comments",
                         "GET /repos/alice/repo/issues/" + s + "/comments",
                         "POST /repos/alice/repo/pulls/" + s + "/requested_reviewers"}));
}

class GiteaLabels : public GiteaService {};
KOV_GITEA_KINDS(GiteaLabels);

// A color given without "#" is sent with one, so "ee0701" goes out as "#ee0701".
TEST_P(GiteaLabels, CreateListDelete) {
  auto l = a->Label()->Create(ctx, "alice", "repo", {.Name = "bug", .Color = "ee0701", .Description = "d"});
  ASSERT_TRUE(l) << l.err().what();
  EXPECT_EQ(l->Name, "bug");
  EXPECT_EQ(fake.requests().back().json()["color"], "#ee0701");
  fake.addLabel("alice", "repo", "Bug");
  auto list = a->Label()->List(ctx, "alice", "repo");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);

  // Deleting "bug" leaves "Bug", because names are matched with letter case. A second delete of
  // "bug" fails with ErrNotFound for resource "label" and leaves the remaining label untouched.
  ASSERT_FALSE(a->Label()->Delete(ctx, "alice", "repo", "bug"));
  EXPECT_EQ(fake.labels("alice", "repo").size(), 1u);
  // Letter case counts; a missing label is an error on both platforms.
  auto err = a->Label()->Delete(ctx, "alice", "repo", "bug");
  auto nf = core::As<models::ErrNotFound>(err);
  ASSERT_TRUE(nf) << (err ? err.what() : "no error");
  EXPECT_EQ(nf->Resource, "label");
  EXPECT_EQ(fake.labels("alice", "repo").size(), 1u);

  // A color that is not "#" plus six hex digits ("red", "#12345") or a blank name is refused with
  // no request, so the count does not move.
  auto from = count();
  for (auto [name, color, message] : {std::tuple{"x", "red", "invalid color format"},
                                      std::tuple{"x", "#12345", "invalid color format"},
                                      std::tuple{" ", "#123456", "empty name not allowed"}}) {
    auto bad = a->Label()->Create(ctx, "alice", "repo", {.Name = name, .Color = color});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.err().what(), std::string(message));
  }
  EXPECT_EQ(count(), from);
}

}  // namespace
}  // namespace kov::adapter::gitea
