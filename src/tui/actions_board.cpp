// The actions of the Boards menu: boards, their items, moving an item to a
// lane, picking the next item, and the worker. Board results have no printer
// of their own, so each action turns its result into text at once; the
// worker shows each item it takes as it goes.
#include "cmdtree/flag.hpp"
#include "core/gofmt.hpp"
#include "executor/board.hpp"
#include "models/options.hpp"
#include "output/format_result.hpp"
#include "process/interrupt_scope.hpp"
#include "prompt/prompt.hpp"
#include "tui/actions.hpp"
#include "tui/inputs.hpp"

namespace kov::tui {

namespace {

template <class T>
Outcome textOf(core::Result<T> r) {
  if (!r) return failed(r.err());
  return Outcome{std::any(output::FormatResult(std::any(std::move(*r)))), {}};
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
  auto [owner, repo] = app_->GetOwnerRepo();
  models::BoardListOptions opts;
  opts.Repo = repo;
  opts.Limit = 30;
  return textOf(executor::ExecuteBoardList(ctx_, *app_, owner, opts));
}

Outcome CommandExecutor::ExecuteBoardView(const std::string& boardID) {
  auto board = boardOr(boardID);
  if (!board) return failed(board.err());
  return textOf(executor::ExecuteBoardView(ctx_, *app_, "", *board));
}

Outcome CommandExecutor::ExecuteBoardItems(const std::string& boardID) {
  auto board = boardOr(boardID);
  if (!board) return failed(board.err());
  models::BoardItemListOptions opts;
  opts.Limit = 30;
  return textOf(executor::ExecuteBoardItems(ctx_, *app_, "", *board, opts));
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
  return failed(executor::ExecuteBoardAddIssue(ctx_, *app_, "", *board, number));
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
  return failed(executor::ExecuteBoardMove(ctx_, *app_, "", *board, item, BoardMoveTarget(target)));
}

Outcome CommandExecutor::ExecuteBoardNext(const std::string& boardID) {
  auto board = boardOr(boardID);
  if (!board) return failed(board.err());
  auto target = optionalMoveTarget();
  if (!target) return failed(target.err());
  return textOf(executor::ExecuteBoardNext(ctx_, *app_, "", *board, 30, "", *target));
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

  executor::WorkerRunOptions opts;
  opts.Board = *board;
  opts.Iterations = *iterations;
  opts.Limit = 30;
  opts.ListID = target->ListID;
  opts.Status = target->Status;
  opts.DryRun = *dryRun;
  opts.StopOnEmpty = false;
  opts.Comment = *comment;
  opts.CloseIssue = *closeIssue;
  auto out = app_->IO() && app_->IO()->Out ? app_->IO()->Out : core::Stdout();
  opts.OnItem = [out](const models::BoardItem& item) {
    (void)out->Write(output::FormatResult(item));
    return core::Error();
  };

  auto runCtx = ctx_.WithCancel();
  core::Error err;
  bool interrupted = false;
  {
    process::InterruptScope scope(runCtx);
    err = executor::ExecuteWorkerRun(runCtx, *app_, std::move(opts));
    interrupted = scope.Interrupted();
  }
  return failed(interrupted ? stoppedByInterrupt(err) : err);
}

}  // namespace kov::tui
