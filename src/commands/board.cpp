/*
 * Runs the board and worker commands on the connected App and renders what they return. Each Run
 * function copies BoardOptions into the executor's options and calls the executor. The Result then
 * goes to printed, which returns the error, keeps formatted text when the terminal UI keeps
 * results, or else calls one of the print helpers. Those helpers pick JSON or the plain-text
 * builders at the end of the file. The worker instead hands each item to an OnItem callback as it
 * is taken.
 */
#include "commands/board.hpp"

#include <any>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "executor/board.hpp"
#include "output/format_result.hpp"
#include "output/json_encode.hpp"

namespace kov::commands {

namespace {

// The session's format is trimmed and compared without case, so " JSON " also counts; with no
// configuration loaded, null is passed in its place.
bool wantsJSONOutput(app::App& a) {
  const auto& cfg = a.GetConfig();
  std::string format(core::TrimSpace(a.GetSession().OutputFormat(cfg ? &*cfg : nullptr)));
  return core::EqualFold(format, "json");
}

// If encoding fails, that error is the command's result and nothing is written.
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

// The result through print, or its text kept for the terminal UI.
template <class T>
core::Error printed(Connected& r, const core::Result<T>& result, core::Error (*print)(Connected&, const T&)) {
  if (!result) return result.err();
  // What is kept is the FormatResult text of the record, not the record itself, so the terminal UI
  // shows the same text for every board result.
  if (r.keeps()) {
    r.keep(output::FormatResult(std::any(*result)));
    return {};
  }
  return print(r, *result);
}

}  // namespace

core::Error RunBoardList(Connected& r, const BoardOptions& o) {
  models::BoardListOptions opts;
  // Only the repository half of the working copy's owner/repo is used; the owner goes to the
  // executor separately, from --owner.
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

// ListID and Status travel as a move target next to the limit and query, and the one item returned
// is printed as a single record.
core::Error RunBoardNext(Connected& r, const BoardOptions& o) {
  models::BoardMoveOptions target;
  target.ListID = o.ListID;
  target.Status = o.Status;
  return printed(r, executor::ExecuteBoardNext(r.ctx, r.app, o.Owner, o.BoardID, o.Limit, o.Query, target),
                 &printBoardItem);
}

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
  // When results are kept, each item's text goes straight to the App's output, or to standard
  // output when the App has none, rather than into the kept value; write errors are dropped and
  // the callback never fails.
  if (r.keeps()) {
    // The terminal UI shows each item as it is taken.
    auto out = r.app.IO() && r.app.IO()->Out ? r.app.IO()->Out : core::Stdout();
    w.OnItem = [out](const models::BoardItem& item) {
      (void)out->Write(output::FormatResult(item));
      return core::Error();
    };
  } else {
    // On the command line each item is printed as it comes, so JSON output gives one record per
    // item; a print error comes back from the callback.
    w.OnItem = [&r](const models::BoardItem& item) { return printBoardItem(r, item); };
  }
  return executor::ExecuteWorkerRun(ctx, r.app, std::move(w));
}

// Number 7 gives "#7"; a Number of 0 or less falls back to the ID.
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
  // The issue line appears only for a positive number, while the title line is always written,
  // even when empty.
  if (it.Number > 0) text += core::Sprintf("Issue: #%d\n", it.Number);
  text += core::Sprintf("Title: %s\n", it.Title);
  if (!it.Status.empty()) text += core::Sprintf("Lane: %s\n", it.Status);
  if (!it.URL.empty()) text += core::Sprintf("URL: %s\n", it.URL);
  return text;
}

}  // namespace kov::commands
