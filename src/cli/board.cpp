// The `board` and `worker` commands: issue boards and bounded polling of
// a board.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "core/duration.hpp"

namespace kov::cli {

namespace {

// The options of the board commands and of `worker run` (each command binds
// its own).
struct BoardOptions {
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

using BoardFlags = std::function<void(cmdtree::FlagSet&, BoardOptions&)>;

void bindOwner(cmdtree::FlagSet& f, BoardOptions& o) {
  f.StringVarP(&o.Owner, "owner", "", "", "board owner or namespace override");
}

// --limit, --query, --status and --list-id of the commands that pick items.
void bindSelection(cmdtree::FlagSet& f, BoardOptions& o, const std::string& limitHelp) {
  f.IntVarP(&o.Limit, "limit", "L", 30, limitHelp);
  f.StringVarP(&o.Query, "query", "", "", "provider-specific board item filter");
  f.StringVarP(&o.Status, "status", "", "", "optional status/lane to move the selected item to");
  f.StringVarP(&o.ListID, "list-id", "", "", "optional target list ID for providers that use list-based moves");
}

std::unique_ptr<Command> boardCommand(std::string use, std::string shortText, std::string name,
                                      cmdtree::PositionalArgs args, BoardFlags more) {
  return Declare<BoardOptions>({.use = std::move(use), .shortText = std::move(shortText), .args = std::move(args),
                                .flags = std::move(more), .handle = NotYet<BoardOptions>(std::move(name))});
}

}  // namespace

std::unique_ptr<Command> newBoardCommand() {
  auto board = newCommand("board", "Manage issue boards and kanban lanes");
  board->Long =
      "Work with the issue boards of a repository or owner: GitHub project boards and\n"
      "GitLab issue boards. List boards, show lanes and items, add issues, move items\n"
      "between lanes and pick the next item to work on.";
  const auto one = cmdtree::ExactArgs(1);

  board->AddCommand(boardCommand("list", "List boards for the current repository or owner", "board list", {},
                                 [](cmdtree::FlagSet& f, BoardOptions& o) {
                                   bindOwner(f, o);
                                   f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of boards/items to return");
                                 }));
  board->AddCommand(boardCommand("view <board>", "View a board and its lanes", "board view", one, bindOwner));
  board->AddCommand(boardCommand("items <board>", "List items/cards on a board", "board items", one,
                                 [](cmdtree::FlagSet& f, BoardOptions& o) {
                                   bindOwner(f, o);
                                   f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of items to return");
                                   f.StringVarP(&o.Query, "query", "", "", "provider-specific board item filter");
                                 }));

  auto addIssue = boardCommand("add-issue <board>", "Add an existing issue to a board when the provider supports it",
                               "board add-issue", one, [](cmdtree::FlagSet& f, BoardOptions& o) {
                                 bindOwner(f, o);
                                 f.IntVarP(&o.Issue, "issue", "", 0, "issue number from the current repository to add");
                               });
  (void)addIssue->MarkFlagRequired("issue");
  board->AddCommand(std::move(addIssue));

  auto move = boardCommand("move <board>", "Move a board item to another lane", "board move", one,
                           [](cmdtree::FlagSet& f, BoardOptions& o) {
                             bindOwner(f, o);
                             f.StringVarP(&o.ItemID, "item-id", "", "", "board item or issue identifier");
                             f.StringVarP(&o.Status, "status", "", "", "target status/lane name");
                             f.StringVarP(&o.ListID, "list-id", "", "", "target board list ID");
                           });
  (void)move->MarkFlagRequired("item-id");
  board->AddCommand(std::move(move));

  board->AddCommand(boardCommand("next <board>", "Select the next actionable board item", "board next", one,
                                 [](cmdtree::FlagSet& f, BoardOptions& o) {
                                   bindOwner(f, o);
                                   bindSelection(f, o, "maximum number of items to inspect");
                                 }));
  return board;
}

std::unique_ptr<Command> newWorkerCommand() {
  auto worker = newCommand("worker", "Run bounded ticket polling workflows");
  auto run = boardCommand(
      "run", "Poll a board repeatedly and print the selected work item", "worker run", {},
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        f.StringVarP(&o.Board, "board", "", "", "board identifier to poll");
        bindOwner(f, o);
        f.IntVarP(&o.Iterations, "iterations", "", 1, "number of polling iterations to run");
        f.DurationVarP(&o.Interval, "interval", "", core::Minute, "delay between polling iterations");
        bindSelection(f, o, "maximum number of items to inspect per iteration");
        f.BoolVarP(&o.DryRun, "dry-run", "", false, "show the selected item without mutating board state");
        f.BoolVarP(&o.StopOnEmpty, "stop-on-empty", "", true, "exit cleanly when no matching items remain");
        f.StringVarP(&o.Comment, "comment", "", "", "optional comment to add to the selected issue each iteration");
        f.BoolVarP(&o.CloseIssue, "close-issue", "", false, "close the selected issue after processing it");
      });
  (void)run->MarkFlagRequired("board");
  worker->AddCommand(std::move(run));
  return worker;
}

}  // namespace kov::cli
