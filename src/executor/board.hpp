#pragma once
// Board executors and the worker loop: list a repository's boards, show one,
// list and filter its items, add an issue, move an item to another lane,
// pick the next item, and poll a board for work a bounded number of times.
//
// Unlike the other executors these show no spinner and do not wrap errors:
// an error of the board service, of the item callback or of the context
// comes back as it came. An empty owner is the App's owner; the repository
// is the App's (ExecuteBoardList takes it from its options).
#include <cstdint>
#include <functional>
#include <string>

#include "app/app.hpp"
#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/list.hpp"
#include "core/result.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::executor {

// The query that picks the next item when none is given.
inline constexpr const char* kDefaultBoardNextQuery = "is:open -status:Done";
// The plain error of a lookup that found nothing to pick.
inline constexpr const char* kNoMatchingBoardItems = "no matching board items found";

core::Result<core::List<models::Board>> ExecuteBoardList(const core::Context& ctx, app::App& a,
                                                         const std::string& owner, models::BoardListOptions opts);
core::Result<models::Board> ExecuteBoardView(const core::Context& ctx, app::App& a, const std::string& owner,
                                             const std::string& boardID);
core::Result<core::List<models::BoardItem>> ExecuteBoardItems(const core::Context& ctx, app::App& a,
                                                              const std::string& owner, const std::string& boardID,
                                                              models::BoardItemListOptions opts);
core::Error ExecuteBoardAddIssue(const core::Context& ctx, app::App& a, const std::string& owner,
                                 const std::string& boardID, std::int64_t issueNumber);
core::Error ExecuteBoardMove(const core::Context& ctx, app::App& a, const std::string& owner,
                             const std::string& boardID, const std::string& itemID, models::BoardMoveOptions opts);

// Lists the items matching query (blank: kDefaultBoardNextQuery) and picks
// the first; "no matching board items found" when there is none. With a
// target (ListID or Status not blank) the item is moved there first, and a
// target Status becomes the returned item's Status.
core::Result<models::BoardItem> ExecuteBoardNext(const core::Context& ctx, app::App& a, const std::string& owner,
                                                 const std::string& boardID, std::int64_t limit,
                                                 const std::string& query, models::BoardMoveOptions target);

struct WorkerRunOptions {
  std::string Board;
  std::string Owner;                       // empty: the App's owner
  core::Duration Interval;                 // zero or less: one minute
  std::int64_t Iterations = 0;             // zero or less: one
  std::int64_t Limit = 0;                  // item limit of each lookup
  std::string Query;                       // blank: kDefaultBoardNextQuery
  std::string Status;                      // lane name to move each picked item to
  std::string ListID;                      // lane id to move each picked item to
  bool DryRun = false;                     // pick and show only
  bool StopOnEmpty = false;                // an empty board or a repeated item ends the run quietly
  std::string Comment;                     // added to each picked issue when not blank
  bool CloseIssue = false;                 // close each picked issue
  std::function<core::Error(const models::BoardItem&)> OnItem;  // shows the picked item
  // The wait between two iterations: true when the context ended first.
  // Empty: ctx.WaitFor.
  std::function<bool(const core::Context& ctx, core::Duration d)> Wait;
};

// Runs the worker: each iteration picks the next item (moving it to the
// target unless DryRun), hands it to OnItem, then comments on and closes
// its issue as asked; between iterations it waits Interval or until the
// context ends (the context's error then).
//
// Once the run has changed anything (a move, a comment, a close), a later
// failure is marked models::AfterChange, so that nothing retries the run
// and does those steps twice, and its text says what was done:
// "worker stopped after changes (<steps>): <error>". A cancelled context
// ends the run with the context's error as it is.
core::Error ExecuteWorkerRun(const core::Context& ctx, app::App& a, WorkerRunOptions opts);

}  // namespace kov::executor
