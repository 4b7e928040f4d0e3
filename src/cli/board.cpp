// The `board` and `worker` commands: issue boards and bounded polling of
// a board.
#include "cli/commands.hpp"
#include "core/duration.hpp"

namespace kov::cli {

namespace {

// Flag values; the flags of the same name on different commands share one.
std::string boardOwner;           // --owner
std::int64_t boardLimit = 30;     // --limit, -L
std::string boardQuery;           // --query
std::int64_t boardIssue = 0;      // --issue
std::string boardItemID;          // --item-id
std::string boardStatus;          // --status
std::string boardListID;          // --list-id
std::string workerBoard;          // --board
std::int64_t workerIterations = 1;
core::Duration workerInterval = core::Minute;
bool workerDryRun = false;
bool workerStopOnEmpty = true;
std::string workerComment;
bool workerCloseIssue = false;

void addOwnerFlag(Command& cmd) {
  cmd.Flags().StringVarP(&boardOwner, "owner", "", "", "board owner or namespace override");
}

}  // namespace

core::Error runBoardList(Command& cmd, const Args& args) { return notAvailable("board list"); }

core::Error runBoardView(Command& cmd, const Args& args) { return notAvailable("board view"); }

core::Error runBoardItems(Command& cmd, const Args& args) { return notAvailable("board items"); }

core::Error runBoardAddIssue(Command& cmd, const Args& args) { return notAvailable("board add-issue"); }

core::Error runBoardMove(Command& cmd, const Args& args) { return notAvailable("board move"); }

core::Error runBoardNext(Command& cmd, const Args& args) { return notAvailable("board next"); }

core::Error runWorkerRun(Command& cmd, const Args& args) { return notAvailable("worker run"); }

std::unique_ptr<Command> newBoardCommand() {
  auto board = newCommand("board", "Manage issue boards and kanban lanes");
  board->Long =
      "Work with the issue boards of a repository or owner: GitHub project boards and\n"
      "GitLab issue boards. List boards, show lanes and items, add issues, move items\n"
      "between lanes and pick the next item to work on.";

  auto list = newCommand("list", "List boards for the current repository or owner", runBoardList);
  addOwnerFlag(*list);
  list->Flags().IntVarP(&boardLimit, "limit", "L", 30, "maximum number of boards/items to return");
  board->AddCommand(std::move(list));

  auto view = newCommand("view <board>", "View a board and its lanes", runBoardView, cmdtree::ExactArgs(1));
  addOwnerFlag(*view);
  board->AddCommand(std::move(view));

  auto items = newCommand("items <board>", "List items/cards on a board", runBoardItems, cmdtree::ExactArgs(1));
  addOwnerFlag(*items);
  items->Flags().IntVarP(&boardLimit, "limit", "L", 30, "maximum number of items to return");
  items->Flags().StringVarP(&boardQuery, "query", "", "", "provider-specific board item filter");
  board->AddCommand(std::move(items));

  auto addIssue = newCommand("add-issue <board>", "Add an existing issue to a board when the provider supports it",
                             runBoardAddIssue, cmdtree::ExactArgs(1));
  addOwnerFlag(*addIssue);
  addIssue->Flags().IntVarP(&boardIssue, "issue", "", 0, "issue number from the current repository to add");
  (void)addIssue->MarkFlagRequired("issue");
  board->AddCommand(std::move(addIssue));

  auto move = newCommand("move <board>", "Move a board item to another lane", runBoardMove, cmdtree::ExactArgs(1));
  addOwnerFlag(*move);
  move->Flags().StringVarP(&boardItemID, "item-id", "", "", "board item or issue identifier");
  move->Flags().StringVarP(&boardStatus, "status", "", "", "target status/lane name");
  move->Flags().StringVarP(&boardListID, "list-id", "", "", "target board list ID");
  (void)move->MarkFlagRequired("item-id");
  board->AddCommand(std::move(move));

  auto next = newCommand("next <board>", "Select the next actionable board item", runBoardNext, cmdtree::ExactArgs(1));
  addOwnerFlag(*next);
  next->Flags().IntVarP(&boardLimit, "limit", "L", 30, "maximum number of items to inspect");
  next->Flags().StringVarP(&boardQuery, "query", "", "", "provider-specific board item filter");
  next->Flags().StringVarP(&boardStatus, "status", "", "", "optional status/lane to move the selected item to");
  next->Flags().StringVarP(&boardListID, "list-id", "", "",
                           "optional target list ID for providers that use list-based moves");
  board->AddCommand(std::move(next));
  return board;
}

std::unique_ptr<Command> newWorkerCommand() {
  auto worker = newCommand("worker", "Run bounded ticket polling workflows");
  auto run = newCommand("run", "Poll a board repeatedly and print the selected work item", runWorkerRun);
  auto& f = run->Flags();
  f.StringVarP(&workerBoard, "board", "", "", "board identifier to poll");
  addOwnerFlag(*run);
  f.IntVarP(&workerIterations, "iterations", "", 1, "number of polling iterations to run");
  f.DurationVarP(&workerInterval, "interval", "", core::Minute, "delay between polling iterations");
  f.IntVarP(&boardLimit, "limit", "L", 30, "maximum number of items to inspect per iteration");
  f.StringVarP(&boardQuery, "query", "", "", "provider-specific board item filter");
  f.StringVarP(&boardStatus, "status", "", "", "optional status/lane to move the selected item to");
  f.StringVarP(&boardListID, "list-id", "", "", "optional target list ID for providers that use list-based moves");
  f.BoolVarP(&workerDryRun, "dry-run", "", false, "show the selected item without mutating board state");
  f.BoolVarP(&workerStopOnEmpty, "stop-on-empty", "", true, "exit cleanly when no matching items remain");
  f.StringVarP(&workerComment, "comment", "", "", "optional comment to add to the selected issue each iteration");
  f.BoolVarP(&workerCloseIssue, "close-issue", "", false, "close the selected issue after processing it");
  (void)run->MarkFlagRequired("board");
  worker->AddCommand(std::move(run));
  return worker;
}

}  // namespace kov::cli
