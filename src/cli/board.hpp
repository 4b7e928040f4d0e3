#pragma once
// How the board and worker commands show boards and items as text (the
// printers have no form of their own for them; JSON output is the records'
// JSON indented by two blanks).
#include <string>

#include "core/list.hpp"
#include "models/records.hpp"

namespace kov::cli {

// "#<number>" for a numbered board, else its ID.
std::string boardKey(const models::Board& b);
// One "<key> <name>" line a board, or "No boards found.".
std::string boardListText(const core::List<models::Board>& list);
// "Board <key>", "Name: ...", "URL: ..." when set, then the lanes.
std::string boardText(const models::Board& b);
// "<ID> #<number> <title> [<status>]" and the URL a line below, or "No board items found.".
std::string boardItemsText(const core::List<models::BoardItem>& items);
// The picked item: "Selected item: ...", "Issue: #n" for a numbered item,
// "Title: ...", "Lane: ..." and "URL: ..." when set.
std::string boardItemText(const models::BoardItem& it);

}  // namespace kov::cli
