// The `board` and `worker` commands: issue boards and bounded polling of
// a board.
#include "cli/board.hpp"
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "core/duration.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "executor/board.hpp"
#include "interactive/interactive.hpp"
#include "models/errors.hpp"
#include "output/json_encode.hpp"
#include "process/interrupt_scope.hpp"

namespace kov::cli {

namespace {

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

// --- printing ---

bool wantsJSONOutput(app::App& a) {
  const auto& cfg = a.GetConfig();
  std::string format(core::TrimSpace(a.GetSession().OutputFormat(cfg ? &*cfg : nullptr)));
  return core::EqualFold(format, "json");
}

template <class T>
core::Error printJSON(Connected& r, const T& value) {
  auto text = output::EncodeJSON(value);
  if (!text) return text.err();
  r.out(*text);
  return {};
}

core::Error printBoardList(Connected& r, const core::List<models::Board>& list) {
  if (wantsJSONOutput(r.app)) return printJSON(r, list);
  r.out(boardListText(list));
  return {};
}

core::Error printBoard(Connected& r, const models::Board& b) {
  if (wantsJSONOutput(r.app)) return printJSON(r, b);
  r.out(boardText(b));
  return {};
}

core::Error printBoardItems(Connected& r, const core::List<models::BoardItem>& items) {
  if (wantsJSONOutput(r.app)) return printJSON(r, items);
  r.out(boardItemsText(items));
  return {};
}

core::Error printBoardItem(Connected& r, const models::BoardItem& it) {
  if (wantsJSONOutput(r.app)) return printJSON(r, it);
  r.out(boardItemText(it));
  return {};
}

template <class T>
core::Error printed(Connected& r, const core::Result<T>& result, core::Error (*print)(Connected&, const T&)) {
  if (!result) return result.err();
  return print(r, *result);
}

// --- the work of each command ---

core::Error RunBoardList(Connected& r, const BoardOptions& o) {
  models::BoardListOptions opts;
  opts.Repo = r.app.GetOwnerRepo().second;
  opts.Limit = o.Limit;
  return printed(r, executor::ExecuteBoardList(r.ctx, r.app, o.Owner, opts), &printBoardList);
}

core::Error RunBoardView(Connected& r, const BoardOptions& o) {
  return printed(r, executor::ExecuteBoardView(r.ctx, r.app, o.Owner, o.BoardID), &printBoard);
}

core::Error RunBoardItems(Connected& r, const BoardOptions& o) {
  models::BoardItemListOptions opts;
  opts.Limit = o.Limit;
  opts.Query = o.Query;
  return printed(r, executor::ExecuteBoardItems(r.ctx, r.app, o.Owner, o.BoardID, opts), &printBoardItems);
}

core::Error RunBoardAddIssue(Connected& r, const BoardOptions& o) {
  if (auto err = executor::ExecuteBoardAddIssue(r.ctx, r.app, o.Owner, o.BoardID, o.Issue)) return err;
  r.out(core::Sprintf("✓ Added issue #%d to board %s\n", o.Issue, o.BoardID));
  return {};
}

core::Error RunBoardMove(Connected& r, const BoardOptions& o) {
  models::BoardMoveOptions opts;
  opts.ListID = o.ListID;
  opts.Status = o.Status;
  if (auto err = executor::ExecuteBoardMove(r.ctx, r.app, o.Owner, o.BoardID, o.ItemID, opts)) return err;
  r.out(core::Sprintf("✓ Moved item %s\n", o.ItemID));
  return {};
}

core::Error RunBoardNext(Connected& r, const BoardOptions& o) {
  models::BoardMoveOptions target;
  target.ListID = o.ListID;
  target.Status = o.Status;
  return printed(r, executor::ExecuteBoardNext(r.ctx, r.app, o.Owner, o.BoardID, o.Limit, o.Query, target),
                 &printBoardItem);
}

// The worker on ctx (which an interrupt cancels), printing each picked item.
core::Error RunWorkerRun(Connected& r, const BoardOptions& o, const core::Context& ctx) {
  executor::WorkerRunOptions w;
  w.Board = o.Board;
  w.Owner = o.Owner;
  w.Interval = o.Interval;
  w.Iterations = o.Iterations;
  w.Limit = o.Limit;
  w.Query = o.Query;
  w.Status = o.Status;
  w.ListID = o.ListID;
  w.DryRun = o.DryRun;
  w.StopOnEmpty = o.StopOnEmpty;
  w.Comment = o.Comment;
  w.CloseIssue = o.CloseIssue;
  w.OnItem = [&r](const models::BoardItem& item) { return printBoardItem(r, item); };
  return executor::ExecuteWorkerRun(ctx, r.app, std::move(w));
}

// --- declarations ---

// Boards are served on GitHub and GitLab only; a --platform naming one of
// the others is refused before anything is connected.
core::Error refuseUnsupportedPlatform(const app::Session& s) {
  for (const auto& kind : {models::PlatformGitea, models::PlatformForgejo, models::PlatformBitbucket}) {
    if (s.Platform == kind.str()) return models::NotSupported(kind, "board");
  }
  return {};
}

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

std::unique_ptr<Command> boardCommand(std::string use, std::string shortText, cmdtree::PositionalArgs args,
                                      BoardFlags more, Work<BoardOptions> work) {
  return Declare<BoardOptions>({.use = std::move(use),
                                .shortText = std::move(shortText),
                                .args = std::move(args),
                                .flags = std::move(more),
                                .prepare =
                                    [](const Asker& ask, const Args& args, BoardOptions& o) -> core::Error {
                                      if (auto err = refuseUnsupportedPlatform(*ask.session())) return err;
                                      if (!args.empty()) o.BoardID = args[0];
                                      return {};
                                    },
                                .work = std::move(work)});
}

}  // namespace

std::string boardKey(const models::Board& b) { return b.Number > 0 ? core::Sprintf("#%d", b.Number) : b.ID; }

std::string boardListText(const core::List<models::Board>& list) {
  if (list.empty()) return "No boards found.\n";
  std::string text;
  for (const auto& b : list) text += core::Sprintf("%s %s\n", boardKey(b), b.Name);
  return text;
}

std::string boardText(const models::Board& b) {
  std::string text = core::Sprintf("Board %s\n", boardKey(b));
  text += core::Sprintf("Name: %s\n", b.Name);
  if (!b.URL.empty()) text += core::Sprintf("URL: %s\n", b.URL);
  if (!b.Lists.empty()) {
    text += "Lists:\n";
    for (const auto& l : b.Lists) text += core::Sprintf("  %s %s\n", l.ID, l.Name);
  }
  return text;
}

std::string boardItemsText(const core::List<models::BoardItem>& items) {
  if (items.empty()) return "No board items found.\n";
  std::string text;
  for (const auto& it : items) {
    text += core::Sprintf("%s #%d %s [%s]\n", it.ID, it.Number, it.Title, it.Status);
    if (!it.URL.empty()) text += core::Sprintf("  %s\n", it.URL);
  }
  return text;
}

std::string boardItemText(const models::BoardItem& it) {
  std::string text = core::Sprintf("Selected item: %s\n", it.ID);
  if (it.Number > 0) text += core::Sprintf("Issue: #%d\n", it.Number);
  text += core::Sprintf("Title: %s\n", it.Title);
  if (!it.Status.empty()) text += core::Sprintf("Lane: %s\n", it.Status);
  if (!it.URL.empty()) text += core::Sprintf("URL: %s\n", it.URL);
  return text;
}

std::unique_ptr<Command> newBoardCommand() {
  auto board = newCommand("board", "Manage issue boards and kanban lanes");
  board->Long =
      "Work with the issue boards of a repository or owner: GitHub project boards and\n"
      "GitLab issue boards. List boards, show lanes and items, add issues, move items\n"
      "between lanes and pick the next item to work on.";
  const auto one = cmdtree::ExactArgs(1);

  board->AddCommand(boardCommand(
      "list", "List boards for the current repository or owner", {},
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of boards/items to return");
      },
      RunBoardList));
  board->AddCommand(boardCommand("view <board>", "View a board and its lanes", one, bindOwner, RunBoardView));
  board->AddCommand(boardCommand(
      "items <board>", "List items/cards on a board", one,
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of items to return");
        f.StringVarP(&o.Query, "query", "", "", "provider-specific board item filter");
      },
      RunBoardItems));

  auto addIssue = boardCommand(
      "add-issue <board>", "Add an existing issue to a board when the provider supports it", one,
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        f.IntVarP(&o.Issue, "issue", "", 0, "issue number from the current repository to add");
      },
      RunBoardAddIssue);
  (void)addIssue->MarkFlagRequired("issue");
  board->AddCommand(std::move(addIssue));

  auto move = boardCommand(
      "move <board>", "Move a board item to another lane", one,
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        f.StringVarP(&o.ItemID, "item-id", "", "", "board item or issue identifier");
        f.StringVarP(&o.Status, "status", "", "", "target status/lane name");
        f.StringVarP(&o.ListID, "list-id", "", "", "target board list ID");
      },
      RunBoardMove);
  (void)move->MarkFlagRequired("item-id");
  board->AddCommand(std::move(move));

  board->AddCommand(boardCommand(
      "next <board>", "Select the next actionable board item", one,
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        bindSelection(f, o, "maximum number of items to inspect");
      },
      RunBoardNext));
  return board;
}

std::unique_ptr<Command> newWorkerCommand() {
  auto worker = newCommand("worker", "Run bounded ticket polling workflows");
  auto run = Declare<BoardOptions>(
      {.use = "run",
       .shortText = "Poll a board repeatedly and print the selected work item",
       .flags =
           [](cmdtree::FlagSet& f, BoardOptions& o) {
             f.StringVarP(&o.Board, "board", "", "", "board identifier to poll");
             bindOwner(f, o);
             f.IntVarP(&o.Iterations, "iterations", "", 1, "number of polling iterations to run");
             f.DurationVarP(&o.Interval, "interval", "", core::Minute, "delay between polling iterations");
             bindSelection(f, o, "maximum number of items to inspect per iteration");
             f.BoolVarP(&o.DryRun, "dry-run", "", false, "show the selected item without mutating board state");
             f.BoolVarP(&o.StopOnEmpty, "stop-on-empty", "", true, "exit cleanly when no matching items remain");
             f.StringVarP(&o.Comment, "comment", "", "",
                          "optional comment to add to the selected issue each iteration");
             f.BoolVarP(&o.CloseIssue, "close-issue", "", false, "close the selected issue after processing it");
           },
       .handle = [](Command& c, const Args&, const BoardOptions& o) -> core::Error {
         auto session = newCommandSession(&c);
         if (auto err = refuseUnsupportedPlatform(*session)) return err;
         auto ctx = core::Context::Background().WithCancel();
         process::InterruptScope interrupt(ctx);
         auto err = RunCommand<BoardOptions>(session, commandName(c), o, [&](Connected& r, const BoardOptions& o) {
           return RunWorkerRun(r, o, ctx);
         });
         if (interrupt.Interrupted()) return interactive::ErrCancelledByUser();
         return err;
       }});
  (void)run->MarkFlagRequired("board");
  worker->AddCommand(std::move(run));
  return worker;
}

}  // namespace kov::cli
