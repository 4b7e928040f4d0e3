// The Bitbucket pull-request and issue services against the fake API.
#include "fixture.hpp"
#include "models/errors.hpp"

namespace kov::adapter::bitbucket {
namespace {

using Lines = std::vector<std::string>;

TEST_F(BitbucketTest, PullRequestListFiltersByStateAndStopsAtTheLimit) {
  // 60 open pull requests, plus one merged and one declined, give 62 in all.
  for (int i = 1; i <= 60; ++i) bb.addPull("bob", "repo", {.title = "open " + std::to_string(i)});
  bb.addPull("bob", "repo", {.title = "merged", .state = "MERGED"});
  bb.addPull("bob", "repo", {.title = "declined", .state = "DECLINED"});

  struct Case {
    std::string state;
    std::int64_t limit;
    std::size_t want;
    Lines requests;
  };
  // A limit of 0 means no cap: pages of 50 are followed through "next" until the 60 open ones are
  // gathered.
  const Case cases[] = {
      // At most 50 a page for pull requests, following "next".
      {"open", 0, 60,
       {"GET /repositories/bob/repo/pullrequests/?pagelen=50&state=OPEN",
        "GET /repositories/bob/repo/pullrequests/?page=2&pagelen=50&state=OPEN"}},
      {"open", 5, 5, {"GET /repositories/bob/repo/pullrequests/?pagelen=5&state=OPEN"}},
      {"open", 55, 55,
       {"GET /repositories/bob/repo/pullrequests/?pagelen=50&state=OPEN",
        "GET /repositories/bob/repo/pullrequests/?page=2&pagelen=50&state=OPEN"}},
      {"merged", 0, 1, {"GET /repositories/bob/repo/pullrequests/?pagelen=50&state=MERGED"}},
      {"closed", 0, 1, {"GET /repositories/bob/repo/pullrequests/?pagelen=50&state=DECLINED&state=SUPERSEDED"}},
      {"all", 100, 62,
       {"GET /repositories/bob/repo/pullrequests/?pagelen=50&state=OPEN&state=MERGED&state=DECLINED&state=SUPERSEDED",
        "GET /repositories/bob/repo/pullrequests/"
        "?page=2&pagelen=50&state=OPEN&state=MERGED&state=DECLINED&state=SUPERSEDED"}},
  };
  for (const auto& c : cases) {
    // Counting first lets sent(before) hold only this case's requests.
    auto before = count();
    auto prs = adapter->PR()->List(ctx, "bob", "repo", {.State = models::PRState(c.state), .Limit = c.limit});
    ASSERT_TRUE(prs) << prs.err().what();
    EXPECT_EQ(prs->size(), c.want) << c.state << " " << c.limit;
    EXPECT_EQ(sent(before), c.requests) << c.state << " " << c.limit;
  }
}

TEST_F(BitbucketTest, PullRequestRecord) {
  auto carol = bb.addUser({.nickname = "carol", .displayName = "Carol C"});
  auto id = bb.addPull("bob", "repo",
                       {.title = "Fix", .description = "Body", .source = "fix", .reviewers = {"carol"}});
  auto pr = adapter->PR()->Get(ctx, "bob", "repo", id);
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(pr->ID, id);
  // ID and Number are both the pull request's id in the repository.
  EXPECT_EQ(pr->Number, id);
  EXPECT_EQ(pr->Title, "Fix");
  EXPECT_EQ(pr->Body, "Body");
  EXPECT_EQ(pr->State, models::PRStateOpen);
  EXPECT_EQ(pr->SourceBranch, "fix");
  EXPECT_EQ(pr->TargetBranch, "main");
  EXPECT_EQ(pr->Author.Login, "bob");
  EXPECT_EQ(pr->Author.Name, "Bob Builder");
  ASSERT_EQ(pr->Reviewers.size(), 1u);
  EXPECT_EQ(pr->Reviewers[0].Login, "carol");
  EXPECT_EQ(pr->URL, "https://bitbucket.org/bob/repo/pull-requests/1");
  // The created time must match the fake's time to the second and keep the 123456000 ns fraction.
  EXPECT_EQ(pr->CreatedAt.Unix(), core::Time::Date(2024, 1, 1).Add(core::Minute * 2).Unix());
  EXPECT_EQ(pr->CreatedAt.Nanosecond(), 123456000);
  EXPECT_FALSE(pr->MergedAt);
  EXPECT_EQ(pr->Platform, models::PlatformBitbucket);

  struct Case {
    std::string state, want;
  };
  // MERGED maps to merged, while both DECLINED and SUPERSEDED map to closed.
  for (const Case& c : std::vector<Case>{{"MERGED", "merged"}, {"DECLINED", "closed"}, {"SUPERSEDED", "closed"}}) {
    auto n = bb.addPull("bob", "repo", {.title = c.state, .state = c.state});
    auto got = adapter->PR()->Get(ctx, "bob", "repo", n);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->State.str(), c.want) << c.state;
    // The API has no merge or close time.
    EXPECT_FALSE(got->MergedAt);
    EXPECT_FALSE(got->ClosedAt);
  }
}

TEST_F(BitbucketTest, PullRequestCreateUpdateCloseAndComments) {
  auto carol = bb.addUser({.nickname = "carol"});
  bb.addBranch("bob", "repo", "feature");
  auto pr = adapter->PR()->Create(ctx, "bob", "repo",
                                  {.Title = "New", .Body = "B", .SourceBranch = "feature", .TargetBranch = "main",
                                   .Reviewers = {"carol"}});
  ASSERT_TRUE(pr) << pr.err().what();
  EXPECT_EQ(pr->Title, "New");
  auto created = bb.requests().back().json();
  EXPECT_EQ(created["source"]["branch"]["name"], "feature");
  EXPECT_EQ(created["destination"]["branch"]["name"], "main");
  // Reviewers given by nickname are sent as objects carrying the user's UUID.
  EXPECT_EQ(created["reviewers"], nlohmann::json::parse(R"([{"uuid":")" + carol.uuid + R"("}])"));

  auto draft = adapter->PR()->Create(ctx, "bob", "repo", {.Title = "D", .SourceBranch = "feature", .IsDraft = true});
  ASSERT_FALSE(draft);
  // A draft request is refused with an error, since the platform has no drafts.
  EXPECT_EQ(draft.err().what(), "Bitbucket does not support draft pull requests");

  // Counting here makes sent(before)[0] the Update's PUT.
  auto before = count();
  auto up = adapter->PR()->Update(ctx, "bob", "repo", pr->Number, {.Title = "Renamed"});
  ASSERT_TRUE(up) << up.err().what();
  EXPECT_EQ(up->Title, "Renamed");
  // Update sends only the changed field, so the description stays "B".
  EXPECT_EQ(bb.requests().back().json(), nlohmann::json::parse(R"({"title":"Renamed"})"));
  EXPECT_EQ(bb.pull("bob", "repo", pr->Number)["description"], "B");

  auto c = adapter->PR()->AddComment(ctx, "bob", "repo", pr->Number, "looks good");
  ASSERT_TRUE(c) << c.err().what();
  EXPECT_EQ(c->Body, "looks good");
  EXPECT_EQ(c->Author.Login, "bob");
  for (int i = 0; i < 11; ++i) bb.addPullComment("bob", "repo", pr->Number, "carol", "c" + std::to_string(i));
  auto comments = adapter->PR()->Comments(ctx, "bob", "repo", pr->Number);
  ASSERT_TRUE(comments);
  // Eleven added comments plus the one posted above give 12.
  EXPECT_EQ(comments->size(), 12u);

  // Close posts to the decline endpoint, leaving the pull request DECLINED.
  EXPECT_FALSE(adapter->PR()->Close(ctx, "bob", "repo", pr->Number));
  EXPECT_EQ(bb.pull("bob", "repo", pr->Number)["state"], "DECLINED");
  EXPECT_EQ(sent(before)[0], "PUT /repositories/bob/repo/pullrequests/1");
  EXPECT_EQ(sent(before).back(), "POST /repositories/bob/repo/pullrequests/1/decline");
}

TEST_F(BitbucketTest, MergeHonoursTheStrategyAndTheBranchChoice) {
  struct Case {
    models::PRMergeOptions opts;
    nlohmann::json want;  // what the fake recorded; null: refused before any request
    std::string err;
  };
  // Empty options mean merge_commit, keeping the source branch and an empty message; DeleteBranch
  // maps to close_source_branch.
  const Case cases[] = {
      {{}, {{"merge_strategy", "merge_commit"}, {"close_source_branch", false}, {"message", ""}}, ""},
      {{.Method = models::MergeMethodSquash, .CommitMessage = "squashed", .DeleteBranch = true},
       {{"merge_strategy", "squash"}, {"close_source_branch", true}, {"message", "squashed"}},
       ""},
      {{.Method = models::MergeMethodMerge},
       {{"merge_strategy", "merge_commit"}, {"close_source_branch", false}, {"message", ""}},
       ""},
      {{.Method = models::MergeMethodRebase}, nullptr, "Bitbucket does not support the rebase merge method"},
      {{.Method = models::MergeMethod("octopus")}, nullptr,
       "unknown merge method \"octopus\": use merge, squash or rebase"},
  };
  for (const auto& c : cases) {
    // Using the request count in the branch name gives each case's pull request its own source
    // branch.
    auto id = bb.addPull("bob", "repo", {.title = "t", .source = "f" + std::to_string(count())});
    auto before = count();
    auto err = adapter->PR()->Merge(ctx, "bob", "repo", id, c.opts);
    if (!c.err.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.what(), c.err);
      EXPECT_EQ(count(), before);
      continue;
    }
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(bb.mergeRequest("bob", "repo", id), c.want) << c.opts.Method.str();
    EXPECT_EQ(bb.pull("bob", "repo", id)["state"], "MERGED");
  }
}

TEST_F(BitbucketTest, RequestReviewAddsReviewersInsteadOfApproving) {
  auto carol = bb.addUser({.nickname = "carol"});
  auto dave = bb.addUser({.nickname = "dave"});
  auto id = bb.addPull("bob", "repo", {.title = "t", .reviewers = {"carol"}});
  // Reviewers may be named by nickname or UUID; carol, already a reviewer, is kept once and dave
  // is added after her.
  ASSERT_FALSE(adapter->PR()->RequestReview(ctx, "bob", "repo", id, {"dave", carol.uuid}));
  auto pr = bb.pull("bob", "repo", id);
  ASSERT_EQ(pr["reviewers"].size(), 2u);
  EXPECT_EQ(pr["reviewers"][0]["nickname"], "carol");
  EXPECT_EQ(pr["reviewers"][1]["nickname"], "dave");
  // Requesting a review must add reviewers, never record an approval.
  EXPECT_TRUE(bb.approvals("bob", "repo", id).empty());
  // The reviewer list is written back with a PUT of the pull request.
  EXPECT_EQ(bb.requests().back().method, "PUT");

  // An unknown reviewer changes nothing.
  bb.expectRefusals();
  auto before = count();
  auto err = adapter->PR()->RequestReview(ctx, "bob", "repo", id, {"nobody"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "user not found: nobody");
  // The lookup of "nobody" is the only request; nothing is written.
  EXPECT_EQ(sent(before), (Lines{"GET /users/nobody/"}));
}

TEST_F(BitbucketTest, DiffFollowsTheRedirect) {
  auto id = bb.addPull("bob", "repo", {.title = "t", .diff = "diff --git a/x b/x\n+line\n"});
  auto d = adapter->PR()->Diff(ctx, "bob", "repo", id);
  ASSERT_TRUE(d) << d.err().what();
  EXPECT_EQ(*d, "diff --git a/x b/x\n+line\n");
  // Both requests carry the token: the redirect stays on the API's host.
  for (const auto& r : bb.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer bbtok") << r.path;
}

TEST_F(BitbucketTest, IssueListFiltersByTheRequestedState) {
  // One issue in each of six states, then 12 more "new" ones, give 18.
  for (const char* s : {"new", "open", "resolved", "on hold", "wontfix", "closed"}) {
    bb.addIssue("bob", "repo", {.title = s, .state = s});
  }
  for (int i = 0; i < 12; ++i) bb.addIssue("bob", "repo", {.title = "more", .state = "new"});
  struct Case {
    std::string state;
    std::int64_t limit;
    std::size_t want;
  };
  // open counts new (13) and open (1) for 14; closed must match three of the remaining states; ""
  // and "all" return all 18.
  const Case cases[] = {{"open", 0, 14}, {"closed", 0, 3}, {"all", 0, 18}, {"", 0, 18}, {"open", 3, 3}};
  for (const auto& c : cases) {
    auto issues = adapter->Issue()->List(ctx, "bob", "repo", {.State = models::IssueState(c.state), .Limit = c.limit});
    ASSERT_TRUE(issues) << issues.err().what();
    EXPECT_EQ(issues->size(), c.want) << c.state;
    for (const auto& i : *issues) {
      // Only the open and closed filters guarantee each issue's mapped state.
      if (c.state == "open" || c.state == "closed") {
        EXPECT_EQ(i.State.str(), c.state) << i.Title;
      }
    }
  }
  // The last case (open, limit 3) sends the state query as an OR of new and open, with pagelen 3.
  EXPECT_EQ(bb.requests().back().param("q"), "(state = \"new\" OR state = \"open\")");
  EXPECT_EQ(bb.requests().back().param("pagelen"), "3");
}

TEST_F(BitbucketTest, IssueRecordAndChanges) {
  auto carol = bb.addUser({.nickname = "carol", .displayName = "Carol C"});
  auto id = bb.addIssue("bob", "repo", {.title = "Bug", .content = "It fails", .assignee = "carol"});
  auto i = adapter->Issue()->Get(ctx, "bob", "repo", id);
  ASSERT_TRUE(i) << i.err().what();
  EXPECT_EQ(i->Number, id);
  EXPECT_EQ(i->Body, "It fails");
  EXPECT_EQ(i->State, models::IssueStateOpen);
  EXPECT_EQ(i->Author.Login, "bob");
  ASSERT_EQ(i->Assignees.size(), 1u);
  EXPECT_EQ(i->Assignees[0].Login, "carol");
  EXPECT_EQ(i->URL, "https://bitbucket.org/bob/repo/issues/1");

  auto created = adapter->Issue()->Create(ctx, "bob", "repo", {.Title = "New", .Body = "text"});
  ASSERT_TRUE(created) << created.err().what();
  // The create body holds only the title and the content's raw text.
  EXPECT_EQ(bb.requests().back().json(), nlohmann::json::parse(R"({"title":"New","content":{"raw":"text"}})"));
  auto updated = adapter->Issue()->Update(ctx, "bob", "repo", created->Number, {.Body = "changed"});
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->Title, "New");
  // Update with only a body keeps the title unchanged.
  EXPECT_EQ(updated->Body, "changed");

  EXPECT_FALSE(adapter->Issue()->Close(ctx, "bob", "repo", id));
  // Close sets the fake state to resolved, and Reopen sets it back to new.
  EXPECT_EQ(bb.issue("bob", "repo", id)["state"], "resolved");
  EXPECT_FALSE(adapter->Issue()->Reopen(ctx, "bob", "repo", id));
  EXPECT_EQ(bb.issue("bob", "repo", id)["state"], "new");

  for (int k = 0; k < 12; ++k) bb.addIssueComment("bob", "repo", id, "carol", "c");
  auto comments = adapter->Issue()->Comments(ctx, "bob", "repo", id);
  ASSERT_TRUE(comments);
  EXPECT_EQ(comments->size(), 12u);
  auto added = adapter->Issue()->AddComment(ctx, "bob", "repo", id, "me too");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->Body, "me too");
}

TEST_F(BitbucketTest, SetAssigneesNamesOneUserByUUIDOrClears) {
  auto dave = bb.addUser({.nickname = "dave"});
  auto id = bb.addIssue("bob", "repo", {.title = "Bug"});
  ASSERT_FALSE(adapter->Issue()->SetAssignees(ctx, "bob", "repo", id, {"dave"}));
  EXPECT_EQ(bb.issue("bob", "repo", id)["assignee"]["nickname"], "dave");
  // The assignee is sent by UUID, not by nickname.
  EXPECT_EQ(bb.requests().back().json(), nlohmann::json::parse(R"({"assignee":{"uuid":")" + dave.uuid + R"("}})"));

  // No names: the assignee is cleared, not left as it was.
  ASSERT_FALSE(adapter->Issue()->SetAssignees(ctx, "bob", "repo", id, {}));
  EXPECT_TRUE(bb.issue("bob", "repo", id)["assignee"].is_null());
  // An empty list sends an explicit null so that the assignee is cleared.
  EXPECT_EQ(bb.requests().back().body, R"({"assignee":null})");

  auto before = count();
  auto two = adapter->Issue()->SetAssignees(ctx, "bob", "repo", id, {"dave", "bob"});
  ASSERT_TRUE(two);
  // Two names are refused before any request, and the message lists them in order.
  EXPECT_EQ(two.what(), "a Bitbucket issue has one assignee; 2 were given (dave, bob)");
  EXPECT_EQ(count(), before);

  // A new issue takes its one assignee along.
  auto created = adapter->Issue()->Create(ctx, "bob", "repo", {.Title = "T", .Assignees = {"dave"}});
  ASSERT_TRUE(created) << created.err().what();
  ASSERT_EQ(created->Assignees.size(), 1u);
  EXPECT_EQ(created->Assignees[0].Login, "dave");
  before = count();
  // Create with two assignees also fails without sending anything.
  EXPECT_FALSE(adapter->Issue()->Create(ctx, "bob", "repo", {.Title = "T", .Assignees = {"dave", "bob"}}));
  EXPECT_EQ(count(), before);
}

}  // namespace
}  // namespace kov::adapter::bitbucket
