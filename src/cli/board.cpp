// The `board` and `worker` commands: issue boards and bounded polling of
// a board.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/board.hpp"
#include "core/duration.hpp"
#include "interactive/interactive.hpp"
#include "models/errors.hpp"
#include "process/interrupt_scope.hpp"

namespace kov::cli {

using namespace commands;  // the options and the work of these commands

namespace {

// Boards are served on GitHub and GitLab only; a --platform naming one of
// the others is refused before anything is connected.
core::Error refuseUnsupportedPlatform(const app::Session& s) {
  // Compares the session's --platform text with the names of Gitea, Forgejo and Bitbucket. An
  // empty platform, or any other name, passes, and the board work decides from there.
  for (const auto& kind : {models::PlatformGitea, models::PlatformForgejo, models::PlatformBitbucket}) {
    if (s.Platform == kind.str()) return models::NotSupported(kind, "board");
  }
  return {};
}

using BoardFlags = std::function<void(cmdtree::FlagSet&, BoardOptions&)>;

// Empty by default, meaning no owner override.
void bindOwner(cmdtree::FlagSet& f, BoardOptions& o) {
  f.StringVarP(&o.Owner, "owner", "", "", "board owner or namespace override");
}

// --limit, --query, --status and --list-id of the commands that pick items.
void bindSelection(cmdtree::FlagSet& f, BoardOptions& o, const std::string& limitHelp) {
  // Limit defaults to 30 with -L as shorthand. Only the help text changes between the commands
  // that use this.
  f.IntVarP(&o.Limit, "limit", "L", 30, limitHelp);
  f.StringVarP(&o.Query, "query", "", "", "provider-specific board item filter");
  f.StringVarP(&o.Status, "status", "", "", "optional status/lane to move the selected item to");
  f.StringVarP(&o.ListID, "list-id", "", "", "optional target list ID for providers that use list-based moves");
}

// Every board command shares one prepare step, so the platform check and the board identifier are
// handled the same way before any work runs. Each command adds its own flags through more.
std::unique_ptr<Command> boardCommand(const Factory& f, std::string use, std::string shortText,
                                      cmdtree::PositionalArgs args,
                                      BoardFlags more, Work<BoardOptions> work) {
  return Declare<BoardOptions>(f, {.use = std::move(use),
                                .shortText = std::move(shortText),
                                .args = std::move(args),
                                .flags = std::move(more),
                                .prepare =
                                    [](const Asker& ask, const Args& args, BoardOptions& o) -> core::Error {
                                      // The platform refusal comes before the argument is read, so
                                      // an unsupported platform fails even for a valid board name.
                                      if (auto err = refuseUnsupportedPlatform(*ask.session())) return err;
                                      // "list" takes no positional rule, so args may be empty
                                      // there and BoardID keeps its default.
                                      if (!args.empty()) o.BoardID = args[0];
                                      return {};
                                    },
                                .work = std::move(work)});
}

}  // namespace

std::unique_ptr<Command> newBoardCommand(const Factory& f) {
  auto board = newCommand("board", "Manage issue boards and kanban lanes");
  board->Long =
      "Work with the issue boards of a repository or owner: GitHub project boards and\n"
      "GitLab issue boards. List boards, show lanes and items, add issues, move items\n"
      "between lanes and pick the next item to work on.";
  // One ExactArgs(1) rule is copied into every subcommand that names a board.
  const auto one = cmdtree::ExactArgs(1);

  board->AddCommand(boardCommand(f,
      "list", "List boards for the current repository or owner", {},
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        // list binds only owner and limit, not the selection flags used by next.
        f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of boards/items to return");
      },
      RunBoardList));
  board->AddCommand(boardCommand(f, "view <board>", "View a board and its lanes", one, bindOwner, RunBoardView));
  board->AddCommand(boardCommand(f,
      "items <board>", "List items/cards on a board", one,
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        f.IntVarP(&o.Limit, "limit", "L", 30, "maximum number of items to return");
        // items adds the query filter but not --status or --list-id; those belong to the commands
        // that move items.
        f.StringVarP(&o.Query, "query", "", "", "provider-specific board item filter");
      },
      RunBoardItems));

  auto addIssue = boardCommand(f,
      "add-issue <board>", "Add an existing issue to a board when the provider supports it", one,
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        f.IntVarP(&o.Issue, "issue", "", 0, "issue number from the current repository to add");
      },
      RunBoardAddIssue);
  (void)addIssue->MarkFlagRequired("issue");
  // --issue is marked required before the command joins the group; the returned status of
  // MarkFlagRequired is discarded.
  board->AddCommand(std::move(addIssue));

  auto move = boardCommand(f,
      "move <board>", "Move a board item to another lane", one,
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        // Only --item-id is required. --status and --list-id are both optional here, and the board
        // work chooses between them.
        f.StringVarP(&o.ItemID, "item-id", "", "", "board item or issue identifier");
        f.StringVarP(&o.Status, "status", "", "", "target status/lane name");
        f.StringVarP(&o.ListID, "list-id", "", "", "target board list ID");
      },
      RunBoardMove);
  (void)move->MarkFlagRequired("item-id");
  board->AddCommand(std::move(move));

  board->AddCommand(boardCommand(f,
      "next <board>", "Select the next actionable board item", one,
      [](cmdtree::FlagSet& f, BoardOptions& o) {
        bindOwner(f, o);
        // next gets all four selection flags, so it can both filter and move the chosen item.
        bindSelection(f, o, "maximum number of items to inspect");
      },
      RunBoardNext));
  return board;
}

// The worker's run uses a custom handle instead of plain work. That lets it wrap the run in a
// cancellable context and an interrupt scope, and it needs --board as a flag rather than a
// positional argument.
std::unique_ptr<Command> newWorkerCommand(const Factory& f) {
  auto worker = newCommand("worker", "Run bounded ticket polling workflows");
  auto run = Declare<BoardOptions>(f,
      {.use = "run",
       .shortText = "Poll a board repeatedly and print the selected work item",
       .flags =
           [](cmdtree::FlagSet& f, BoardOptions& o) {
             f.StringVarP(&o.Board, "board", "", "", "board identifier to poll");
             bindOwner(f, o);
             // The defaults give one iteration with a one-minute interval and stop-on-empty on.
             // With these defaults a run polls once.
             f.IntVarP(&o.Iterations, "iterations", "", 1, "number of polling iterations to run");
             f.DurationVarP(&o.Interval, "interval", "", core::Minute, "delay between polling iterations");
             bindSelection(f, o, "maximum number of items to inspect per iteration");
             f.BoolVarP(&o.DryRun, "dry-run", "", false, "show the selected item without mutating board state");
             f.BoolVarP(&o.StopOnEmpty, "stop-on-empty", "", true, "exit cleanly when no matching items remain");
             f.StringVarP(&o.Comment, "comment", "", "",
                          "optional comment to add to the selected issue each iteration");
             f.BoolVarP(&o.CloseIssue, "close-issue", "", false, "close the selected issue after processing it");
           },
       .handle = [](const Factory& f, Command& c, const Args&, const BoardOptions& o) -> core::Error {
         // The session is built from the parsed command. The platform is refused here as well,
         // since this path does not go through boardCommand's prepare.
         auto session = newCommandSession(&c);
         if (auto err = refuseUnsupportedPlatform(*session)) return err;
         // The cancellable context and the interrupt scope are created before the run and live for
         // its whole length; the same ctx is handed to RunWorkerRun.
         auto ctx = core::Context::Background().WithCancel();
         process::InterruptScope interrupt(ctx);
         auto err = RunCommand<BoardOptions>(f, session, commandName(c), o, [&](Connected& r, const BoardOptions& o) {
           return RunWorkerRun(r, o, ctx);
         });
         // An interruption overrides the run's own outcome, success or error, with the
         // user-cancelled error.
         if (interrupt.Interrupted()) return interactive::ErrCancelledByUser();
         return err;
       }});
  (void)run->MarkFlagRequired("board");
  worker->AddCommand(std::move(run));
  return worker;
}

}  // namespace kov::cli
