#pragma once
// The `board` and `worker` commands' options and their connected work:
// issue boards and bounded polling of a board. The printers have no form of
// their own for boards and items: the command line shows them as text (JSON
// output: the records' JSON indented by two blanks); the terminal UI keeps
// their text as the action's value.
#include <cstdint>
#include <string>

#include "commands/connected.hpp"
#include "core/duration.hpp"
#include "core/list.hpp"
#include "models/records.hpp"

namespace kov::commands {

// The options of the board commands and of `worker run` (each command binds
// its own).
struct BoardOptions {
  std::string BoardID;        // the <board> argument
  std::string Owner;          // --owner
  std::int64_t Limit = 30;    // --limit, -L
  std::string Query;          // --query
  std::int64_t Issue = 0;     // --issue
  std::string ItemID;         // --item-id
  std::string Status;         // --status
  std::string ListID;         // --list-id
  std::string Board;          // --board (worker)
  std::int64_t Iterations = 1;
  core::Duration Interval = core::Minute;
  bool DryRun = false;
  bool StopOnEmpty = true;
  std::string Comment;
  bool CloseIssue = false;
};

// Lists the boards of the App's repository (Owner over its owner).
core::Error RunBoardList(Connected& r, const BoardOptions& o);
core::Error RunBoardView(Connected& r, const BoardOptions& o);
core::Error RunBoardItems(Connected& r, const BoardOptions& o);
core::Error RunBoardAddIssue(Connected& r, const BoardOptions& o);
core::Error RunBoardMove(Connected& r, const BoardOptions& o);
core::Error RunBoardNext(Connected& r, const BoardOptions& o);
// The worker on ctx (which an interrupt cancels), showing each picked item
// as it goes (the terminal UI too, on the App's output).
core::Error RunWorkerRun(Connected& r, const BoardOptions& o, const core::Context& ctx);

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

}  // namespace kov::commands
