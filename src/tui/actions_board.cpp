// The actions of the Boards menu: boards, their items, moving an item to a
// lane, picking the next item, and the worker. Board results have no printer
// of their own, so each action turns its result into text at once; the
// worker shows each item it takes as it goes.
#include "cmdtree/flag.hpp"
#include "commands/board.hpp"
#include "core/gofmt.hpp"
#include "models/options.hpp"
#include "process/interrupt_scope.hpp"
#include "prompt/prompt.hpp"
#include "tui/actions.hpp"
#include "tui/inputs.hpp"

namespace kov::tui {

namespace {

// The command's work with its options on the App.
Outcome runOn(const core::Context& ctx, app::App& a, core::Error (*work)(commands::Connected&, const commands::BoardOptions&),
              const commands::BoardOptions& o) {
  return runWork(ctx, a, [&](commands::Connected& r) { return work(r, o); });
}

const char* const kMoveQuestion = "Move selected item to a lane/status after choosing it?";

// The board identifier given, or the one asked for.
core::Result<std::string> boardOr(const std::string& given) {
  if (!given.empty()) return given;
  return AskForBoardID();
}

// The lane of the next item and of the worker: asked only when the user
// wants the item moved; a failed yes/no question counts as no.
core::Result<models::BoardMoveOptions> optionalMoveTarget() {
  auto yes = AskForConfirm(kMoveQuestion, false);
  if (!yes || !*yes) return models::BoardMoveOptions{};
  auto lane = AskForBoardLane();
  if (!lane) return lane.err();
  return BoardMoveTarget(*lane);
}

// The end of a worker the user stopped: its cancellation reads "worker
// stopped: interrupt" (an interrupt, as the chain tells); a failure of its
// own that came first stays as it was.
core::Error stoppedByInterrupt(const core::Error& err) {
  if (!core::Is(err, core::Canceled())) return err;
  return core::Errorf("worker stopped: %w", prompt::ErrInterrupt());
}

}  // namespace

models::BoardMoveOptions BoardMoveTarget(const std::string& lane) {
  models::BoardMoveOptions target;
  if (lane.empty()) return target;
  // A decimal number (a sign allowed) names a list; anything else a status.
  if (cmdtree::ParseGoInt(lane, 10)) {
    target.ListID = lane;
  } else {
    target.Status = lane;
  }
  return target;
}

Outcome CommandExecutor::executeBoardAction(const std::string& action) {
  if (!app_) return failed(core::NewError("not connected to a platform"));
  if (action == "list") return ExecuteBoardList();
  if (action == "view") return ExecuteBoardView("");
  if (action == "items") return ExecuteBoardItems("");
  if (action == "add_issue") return ExecuteBoardAddIssue("", 0);
  if (action == "move") return ExecuteBoardMove("", "", "");
  if (action == "next") return ExecuteBoardNext("");
  if (action == "worker") return ExecuteBoardWorker("");
  return {};
}

Outcome CommandExecutor::ExecuteBoardList() {
  commands::BoardOptions o;
  o.Owner = app_->GetOwnerRepo().first;
  return runOn(ctx_, *app_, commands::RunBoardList, o);
}

Outcome CommandExecutor::ExecuteBoardView(const std::string& boardID) {
  auto board = boardOr(boardID);
  if (!board) return failed(board.err());
  return runOn(ctx_, *app_, commands::RunBoardView, commands::BoardOptions{.BoardID = *board});
}

Outcome CommandExecutor::ExecuteBoardItems(const std::string& boardID) {
  auto board = boardOr(boardID);
  if (!board) return failed(board.err());
  return runOn(ctx_, *app_, commands::RunBoardItems, commands::BoardOptions{.BoardID = *board});
}

Outcome CommandExecutor::ExecuteBoardAddIssue(const std::string& boardID, std::int64_t issueNumber) {
  auto board = boardOr(boardID);
  if (!board) return failed(board.err());
  std::int64_t number = issueNumber;
  if (number == 0) {
    auto n = AskForIssueNumber();
    if (!n) return failed(n.err());
    number = *n;
  }
  return runOn(ctx_, *app_, commands::RunBoardAddIssue, commands::BoardOptions{.BoardID = *board, .Issue = number});
}

Outcome CommandExecutor::ExecuteBoardMove(const std::string& boardID, const std::string& itemID,
                                          const std::string& lane) {
  auto board = boardOr(boardID);
  if (!board) return failed(board.err());
  std::string item = itemID;
  if (item.empty()) {
    auto answer = AskForBoardItemID();
    if (!answer) return failed(answer.err());
    item = *answer;
  }
  std::string target = lane;
  if (target.empty()) {
    auto answer = AskForBoardLane();
    if (!answer) return failed(answer.err());
    target = *answer;
  }
  auto to = BoardMoveTarget(target);
  return runOn(ctx_, *app_, commands::RunBoardMove,
               commands::BoardOptions{.BoardID = *board, .ItemID = item, .Status = to.Status, .ListID = to.ListID});
}

Outcome CommandExecutor::ExecuteBoardNext(const std::string& boardID) {
  auto board = boardOr(boardID);
  if (!board) return failed(board.err());
  auto target = optionalMoveTarget();
  if (!target) return failed(target.err());
  return runOn(ctx_, *app_, commands::RunBoardNext,
               commands::BoardOptions{.BoardID = *board, .Status = target->Status, .ListID = target->ListID});
}

// The worker runs inside the action until its iterations are done, it
// fails, or the user presses the interrupt key: that stops it (waiting or
// mid-request) and brings the menu back.
Outcome CommandExecutor::ExecuteBoardWorker(const std::string& boardID) {
  auto board = boardOr(boardID);
  if (!board) return failed(board.err());
  auto iterations = AskForIterations(1);
  if (!iterations) return failed(iterations.err());
  auto target = optionalMoveTarget();
  if (!target) return failed(target.err());
  auto comment = AskForOptionalText("Optional worker comment:");
  if (!comment) return failed(comment.err());
  auto closeIssue = AskForConfirm("Close selected issue after processing?", false);
  if (!closeIssue) return failed(closeIssue.err());
  auto dryRun = AskForConfirm("Dry run only?", false);
  if (!dryRun) return failed(dryRun.err());

  commands::BoardOptions o;
  o.Board = *board;
  o.Iterations = *iterations;
  o.ListID = target->ListID;
  o.Status = target->Status;
  o.DryRun = *dryRun;
  o.StopOnEmpty = false;
  o.Comment = *comment;
  o.CloseIssue = *closeIssue;

  auto runCtx = ctx_.WithCancel();
  Outcome outcome;
  bool interrupted = false;
  {
    process::InterruptScope scope(runCtx);
    outcome = runWork(ctx_, *app_, [&](commands::Connected& r) { return commands::RunWorkerRun(r, o, runCtx); });
    interrupted = scope.Interrupted();
  }
  return failed(interrupted ? stoppedByInterrupt(outcome.Err) : outcome.Err);
}

}  // namespace kov::tui
