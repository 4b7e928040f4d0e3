/*
 * Checks the GitLab board service against the fake GitLab from the shared fixture. It covers how
 * board lists become named lanes, that argument checks fail before any request goes out, that
 * adding an issue needs a label-backed lane, how a move swaps lane labels, and that item limits
 * apply after the search filter. Each test seeds the fake through gl and calls adapter->Board().
 * It then inspects the converted result, the error text, or the requests the fake recorded, read
 * back through sent() and last().
 */
#include <gtest/gtest.h>

#include "adapter/gitlab/service_fixture.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitlab {
namespace {

// Fixture bound to the project path team/app. ctx is a default context handed to every service
// call.
class GitLabBoards : public GitLabServiceTest {
 protected:
  GitLabBoards() : GitLabServiceTest("team/app") {}
  core::Context ctx;
};

TEST_F(GitLabBoards, LanesTakeTheirNamesFromLabelAssigneeMilestoneOrID) {
  auto board = gl.addBoard("team/app", "Flow");
  // This list has no label, assignee or milestone, so its lane name falls back to list- followed
  // by the list's id.
  auto plain = gl.addBoardList("team/app", board, {});
  gl.addBoardList("team/app", board, {.label = "Review"});
  gl.addBoardList("team/app", board, {.assignee = "jdoe"});
  gl.addBoardList("team/app", board, {.milestone = "1.0"});
  auto got = adapter->Board()->Get(ctx, "team", "app", std::to_string(board));
  ASSERT_TRUE(got) << got.err().what();
  EXPECT_EQ(got->Name, "Flow");
  EXPECT_EQ(got->Number, board);
  EXPECT_EQ(got->Platform, models::PlatformGitLab);
  // Lanes keep the order in which they were added, and each Position is its zero-based index.
  ASSERT_EQ(got->Lists.size(), 4u);
  struct Want {
    std::string name, type;
    bool label;
  };
  // Only the label lane carries LabelName and LabelID. The assignee and milestone lanes take their
  // names from those fields but leave the label fields empty, and the plain lane has an empty
  // ListType.
  const Want want[] = {{"list-" + std::to_string(plain), "", false},
                       {"Review", "label", true},
                       {"jdoe", "assignee", false},
                       {"1.0", "milestone", false}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& l = got->Lists[i];
    EXPECT_EQ(l.Name, want[i].name);
    EXPECT_EQ(l.ListType, want[i].type);
    EXPECT_EQ(l.LabelName.empty(), !want[i].label);
    EXPECT_EQ(l.LabelID.empty(), !want[i].label);
    EXPECT_EQ(l.Position, std::int64_t(i));
    EXPECT_EQ(l.IssueCount, 0);
  }
  // The whole board, lists included, comes from a single GET, and the project path is URL-encoded
  // so its slash becomes %2F.
  EXPECT_EQ(sent(), std::vector<std::string>{"GET /projects/team%2Fapp/boards/" + std::to_string(board)});
}

// Every case fails on its arguments alone; the last check proves the fake saw no request at all.
TEST_F(GitLabBoards, ChecksComeBeforeAnyRequest) {
  auto boards = adapter->Board();
  struct Case {
    const char* name;
    core::Error err;
    std::string want;
  };
  // Board and issue ids must be numeric strings, and a move needs a target list id or a status, so
  // an empty target is rejected.
  const Case cases[] = {
      {"list without owner", boards->List(ctx, "", "app", {}).err(), "owner and repo are required"},
      {"get without repo", boards->Get(ctx, "team", "", "1").err(), "owner and repo are required"},
      {"items with a name", boards->Items(ctx, "team", "app", "main", {}).err(), "invalid board id \"main\""},
      {"add with an empty id", boards->AddIssue(ctx, "team", "app", "", 3), "invalid board id \"\""},
      {"move of a non-number", boards->MoveItem(ctx, "team", "app", "1", "#3", {"2", ""}), "invalid issue/item id \"#3\""},
      {"move to a bad list", boards->MoveItem(ctx, "team", "app", "1", "3", {"2a", ""}), "invalid target list id \"2a\""},
      {"move without target", boards->MoveItem(ctx, "team", "app", "1", "3", {}), "target list id or status is required"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(c.err.what()), c.want) << c.name;
  EXPECT_TRUE(gl.requests().empty());
}

TEST_F(GitLabBoards, AddIssueNeedsALabelLane) {
  auto board = gl.addBoard("team/app", "People");
  // The board's only lane is assignee-backed, so there is no label to attach. The call must fail
  // with ErrNotSupported and leave the issue's labels untouched.
  gl.addBoardList("team/app", board, {.assignee = "jdoe"});
  auto iid = gl.addIssue("team/app", {.title = "T"});
  auto err = adapter->Board()->AddIssue(ctx, "team", "app", std::to_string(board), iid);
  auto ns = core::As<models::ErrNotSupported>(err);
  ASSERT_TRUE(ns) << err.what();
  EXPECT_EQ(std::string(err.what()), "GitLab does not support board add-issue without a label-backed lane");
  EXPECT_TRUE(gl.issue("team/app", iid)["labels"].empty());
}

TEST_F(GitLabBoards, MoveTakesOffOnlyTheLabelsOfOtherLanes) {
  auto board = gl.addBoard("team/app", "Flow");
  gl.addBoardList("team/app", board, {.label = "Todo"});
  gl.addBoardList("team/app", board, {.label = "Doing"});
  // The issue holds both lane labels plus a label that belongs to no lane.
  auto iid = gl.addIssue("team/app", {.title = "T", .labels = {"bug", "Todo", "Doing"}});
  auto err = adapter->Board()->MoveItem(ctx, "team", "app", std::to_string(board), std::to_string(iid), {"", "Doing"});
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(last().json(), nlohmann::json::parse(R"({"add_labels": "Doing", "remove_labels": "Todo"})"));
  EXPECT_EQ(gl.issue("team/app", iid)["labels"], nlohmann::json::parse(R"(["bug", "Doing"])"));
}

TEST_F(GitLabBoards, ItemsAreLimitedAfterFiltering) {
  auto board = gl.addBoard("team/app", "Flow");
  gl.addBoardList("team/app", board, {.label = "Todo"});
  for (const char* t : {"alpha one", "beta", "alpha two", "alpha three"}) {
    gl.addIssue("team/app", {.title = t, .labels = {"Todo"}});
  }
  // Limit 2 with search alpha: three of the four issues match, and the limit cuts them to two
  // after filtering, so beta never uses up a slot.
  auto items = adapter->Board()->Items(ctx, "team", "app", std::to_string(board), {2, "alpha"});
  ASSERT_TRUE(items) << items.err().what();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].Title, "alpha three");  // the API's order: newest first
  EXPECT_EQ((*items)[1].Title, "alpha two");
  EXPECT_EQ((*items)[0].Owner, "team");
  EXPECT_EQ((*items)[0].Repo, "app");
  EXPECT_EQ((*items)[0].ContentType, "Issue");
}

}  // namespace
}  // namespace kov::adapter::gitlab
