/*
 * Checks the text renderers for project boards and their items. A board is labelled #number when
 * its number is nonzero and by its ID otherwise. Optional URL, lane and issue lines appear only
 * when set, and an empty list gives a fixed message.
 */
#include <gtest/gtest.h>

#include "cli/board.hpp"

namespace kov::cli {
namespace {

// Builds a board with only ID, number, name and URL set, and its lists left empty.
models::Board board(std::string id, std::int64_t number, std::string name, std::string url = "") {
  models::Board b;
  b.ID = std::move(id);
  b.Number = number;
  b.Name = std::move(name);
  b.URL = std::move(url);
  return b;
}

TEST(BoardText, BoardsAreKeyedByNumberElseID) {
  EXPECT_EQ(boardListText(core::List<models::Board>::Empty()), "No boards found.\n");
  // An empty list and the list's Empty() value render the same way.
  EXPECT_EQ(boardListText(core::List<models::Board>{}), "No boards found.\n");
  EXPECT_EQ(boardListText({board("PVT_kw", 7, "Roadmap"), board("PVT_x", 0, "Loose")}), "#7 Roadmap\nPVT_x Loose\n");

  auto withLanes = board("PVT_kw", 0, "Roadmap", "https://github.com/orgs/o/projects/7");
  withLanes.Lists = {models::BoardList{.ID = "opt1", .Name = "Todo"}, models::BoardList{.ID = "opt2", .Name = "Done"}};
  EXPECT_EQ(boardText(withLanes),
            "Board PVT_kw\nName: Roadmap\nURL: https://github.com/orgs/o/projects/7\nLists:\n  opt1 Todo\n  opt2 Done\n");
  EXPECT_EQ(boardText(board("12", 12, "Dev")), "Board #12\nName: Dev\n");
}

TEST(BoardText, Items) {
  models::BoardItem issue{.ID = "PVTI_1", .Title = "Fix", .URL = "https://x/1", .Status = "Todo", .Number = 3};
  models::BoardItem note{.ID = "PVTI_2", .Title = "Idea"};
  EXPECT_EQ(boardItemsText(core::List<models::BoardItem>::Empty()), "No board items found.\n");
  // The number is shown even when the item has none.
  EXPECT_EQ(boardItemsText({issue, note}), "PVTI_1 #3 Fix [Todo]\n  https://x/1\nPVTI_2 #0 Idea []\n");
  EXPECT_EQ(boardItemText(issue), "Selected item: PVTI_1\nIssue: #3\nTitle: Fix\nLane: Todo\nURL: https://x/1\n");
  // An item with no number, status or URL leaves out the Issue, Lane and URL lines in the detail
  // view.
  EXPECT_EQ(boardItemText(note), "Selected item: PVTI_2\nTitle: Idea\n");
}

}  // namespace
}  // namespace kov::cli
