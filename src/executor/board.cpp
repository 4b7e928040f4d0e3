// Board executors and the worker loop (see board.hpp).
#include "executor/board.hpp"

#include <set>
#include <vector>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"
#include "service/service.hpp"

namespace kov::executor {

namespace {

using core::Error;
using core::Result;

// Blank means empty after TrimSpace, so a query or target of only spaces counts as none given.
bool blank(const std::string& s) { return core::TrimSpace(s).empty(); }

// The board service of the connected adapter.
Result<std::shared_ptr<service::BoardService>> boards(app::App& a) {
  auto adapter = a.GetAdapter();
  // A missing adapter and an adapter without a board service both end in the same "not connected"
  // error.
  std::shared_ptr<service::BoardService> svc = adapter ? adapter->Board() : nullptr;
  if (!svc) return core::NewError("not connected to a platform");
  return svc;
}

// Only the owner can be overridden; every board call except List takes the repository from the
// App.
std::string ownerOr(app::App& a, const std::string& owner) { return owner.empty() ? a.GetOwnerRepo().first : owner; }
std::string repoOf(app::App& a) { return a.GetOwnerRepo().second; }

}  // namespace

Result<core::List<models::Board>> ExecuteBoardList(const core::Context& ctx, app::App& a, const std::string& owner,
                                                   models::BoardListOptions opts) {
  auto svc = boards(a);
  if (!svc) return svc.err();
  // List is the one call whose repository comes from its options (opts.Repo), not from the App.
  return (*svc)->List(ctx, ownerOr(a, owner), opts.Repo, opts);
}

Result<models::Board> ExecuteBoardView(const core::Context& ctx, app::App& a, const std::string& owner,
                                       const std::string& boardID) {
  auto svc = boards(a);
  if (!svc) return svc.err();
  return (*svc)->Get(ctx, ownerOr(a, owner), repoOf(a), boardID);
}

Result<core::List<models::BoardItem>> ExecuteBoardItems(const core::Context& ctx, app::App& a,
                                                        const std::string& owner, const std::string& boardID,
                                                        models::BoardItemListOptions opts) {
  auto svc = boards(a);
  if (!svc) return svc.err();
  return (*svc)->Items(ctx, ownerOr(a, owner), repoOf(a), boardID, opts);
}

Error ExecuteBoardAddIssue(const core::Context& ctx, app::App& a, const std::string& owner,
                           const std::string& boardID, std::int64_t issueNumber) {
  auto svc = boards(a);
  if (!svc) return svc.err();
  return (*svc)->AddIssue(ctx, ownerOr(a, owner), repoOf(a), boardID, issueNumber);
}

Error ExecuteBoardMove(const core::Context& ctx, app::App& a, const std::string& owner, const std::string& boardID,
                       const std::string& itemID, models::BoardMoveOptions opts) {
  auto svc = boards(a);
  if (!svc) return svc.err();
  return (*svc)->MoveItem(ctx, ownerOr(a, owner), repoOf(a), boardID, itemID, opts);
}

Result<models::BoardItem> ExecuteBoardNext(const core::Context& ctx, app::App& a, const std::string& owner,
                                           const std::string& boardID, std::int64_t limit, const std::string& query,
                                           models::BoardMoveOptions target) {
  models::BoardItemListOptions listOpts;
  listOpts.Limit = limit;
  // A query of "  " is blank, so the lookup uses kDefaultBoardNextQuery instead.
  listOpts.Query = blank(query) ? std::string(kDefaultBoardNextQuery) : query;
  auto items = ExecuteBoardItems(ctx, a, owner, boardID, listOpts);
  if (!items) return items.err();
  if (items->empty()) return core::NewError(kNoMatchingBoardItems);
  // The pick is the first item in the order the service returned them; the limit bounds the
  // lookup, not the choice.
  models::BoardItem item = (*items)[0];
  // With both Status and ListID blank the item is only picked and nothing on the board changes.
  if (!blank(target.Status) || !blank(target.ListID)) {
    if (auto err = ExecuteBoardMove(ctx, a, owner, boardID, item.ID, target)) return err;
    // Only a Status is copied onto the returned item; a move by ListID alone leaves the Status the
    // lookup reported.
    if (!target.Status.empty()) item.Status = target.Status;
  }
  return item;
}

namespace {

// What a worker run has changed so far, for the error of a later failure.
class Changes {
 public:
  // Records one change of the running iteration, in the order it happened.
  void add(std::string step) { current_.push_back(std::move(step)); }
  // The iteration ended: its steps count as one earlier iteration.
  void endIteration() {
    // An iteration that changed nothing, such as a dry run, does not add to the earlier count.
    if (!current_.empty()) ++earlier_;
    current_.clear();
  }
  // err unchanged when nothing was changed yet; otherwise marked as a
  // failure after a change, with the steps in its text.
  Error failure(Error err) const {
    // Before any change the error goes back untouched, so a caller may still retry it.
    if (earlier_ == 0 && current_.empty()) return err;
    std::vector<std::string> parts;
    if (earlier_ > 0) {
      // For example, two earlier iterations and a current move give "worker stopped after changes
      // (2 earlier iterations; item 7 moved to Doing): <err>".
      parts.push_back(core::Sprintf("%d earlier iteration%s", earlier_, earlier_ == 1 ? "" : "s"));
    }
    parts.insert(parts.end(), current_.begin(), current_.end());
    return models::AfterChange(core::Errorf("worker stopped after changes (%s): %w", core::Join(parts, "; "), err));
  }

 private:
  // Finished iterations that recorded at least one step.
  std::int64_t earlier_ = 0;
  // Steps of the iteration still running, cleared by endIteration.
  std::vector<std::string> current_;
};

}  // namespace

Error ExecuteWorkerRun(const core::Context& ctx, app::App& a, WorkerRunOptions opts) {
  // Defaults are applied to the local copy of the options.
  if (opts.Iterations <= 0) opts.Iterations = 1;
  if (opts.Interval <= core::Duration(0)) opts.Interval = core::Minute;

  std::set<std::string> seen;
  Changes changes;
  // Counting from 1 lets i == Iterations mark the last pass, after which no wait follows.
  for (std::int64_t i = 1; i <= opts.Iterations; ++i) {
    // A cancelled run stops before it starts a step.
    if (auto err = ctx.Err()) return err;
    models::BoardMoveOptions target;
    // A dry run leaves the target empty, so ExecuteBoardNext only picks and never moves.
    if (!opts.DryRun) {
      target.ListID = opts.ListID;
      target.Status = opts.Status;
    }
    auto picked = ExecuteBoardNext(ctx, a, opts.Owner, opts.Board, opts.Limit, opts.Query, target);
    if (!picked) {
      // The empty-board case is recognised by the text ExecuteBoardNext puts in its error, before
      // any context check.
      if (opts.StopOnEmpty && core::Contains(picked.err().what(), kNoMatchingBoardItems)) return {};
      // A cancelled context wins over the lookup's error and is returned without the after-change
      // marking.
      if (ctx.Err()) return ctx.Err();
      return changes.failure(picked.err());
    }
    models::BoardItem item = *picked;
    // An item picked twice means the last pass did not take it out of the query, as in a dry run
    // that moves nothing; without this check the worker would handle the same item on every pass.
    if (seen.contains(item.ID)) {
      if (opts.StopOnEmpty) return {};
      return changes.failure(
          core::NewError(core::Sprintf("worker selected duplicate board item %s without advancing state", item.ID)));
    }
    seen.insert(item.ID);
    if (!blank(target.Status) || !blank(target.ListID)) {
      // Status wins when both are set: Status "Doing" gives "moved to Doing", and ListID "42"
      // alone gives "moved to list 42".
      changes.add(core::Sprintf("item %s moved to %s", item.ID, blank(target.Status) ? "list " + target.ListID
                                                                                      : target.Status));
    }

    if (opts.OnItem) {
      models::BoardItem shown = item;
      // The "dry-run" status goes only on the copy handed to OnItem, not on the item used below.
      if (opts.DryRun && blank(shown.Status)) shown.Status = "dry-run";
      // A callback error after a move is marked as a failure after a change.
      if (auto err = opts.OnItem(shown)) return changes.failure(err);
    }

    // Items without a positive Number get no comment and no close, even when asked.
    if (!opts.DryRun && item.Number > 0) {
      auto [appOwner, appRepo] = a.GetOwnerRepo();
      // The item's own owner and repository come first; the App's fill in only blank ones.
      std::string owner = blank(item.Owner) ? appOwner : item.Owner;
      std::string repo = blank(item.Repo) ? appRepo : item.Repo;
      auto adapter = a.GetAdapter();
      auto issues = adapter ? adapter->Issue() : nullptr;
      // Without an adapter or an issue service the comment and close are skipped without an error.
      if (issues) {
        if (!blank(opts.Comment)) {
          auto added = issues->AddComment(ctx, owner, repo, item.Number, opts.Comment);
          // A comment that fails because the context ended returns the context's error unmarked.
          if (!added) return ctx.Err() ? ctx.Err() : changes.failure(added.err());
          changes.add(core::Sprintf("comment added to issue #%d", item.Number));
        }
        if (opts.CloseIssue) {
          if (auto err = issues->Close(ctx, owner, repo, item.Number)) {
            return ctx.Err() ? ctx.Err() : changes.failure(err);
          }
          changes.add(core::Sprintf("issue #%d closed", item.Number));
        }
      }
    }
    // Runs even when the iteration changed nothing.
    changes.endIteration();

    if (i == opts.Iterations) break;
    const bool ended = opts.Wait ? opts.Wait(ctx, opts.Interval) : ctx.WaitFor(opts.Interval);
    // A Wait that reports an end while the context shows no error still stops the run, with
    // core::Canceled.
    if (ended) return ctx.Err() ? ctx.Err() : core::Canceled();
  }
  return {};
}

}  // namespace kov::executor
