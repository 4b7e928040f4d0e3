#pragma once
// What pull requests and issues have in common: close, reopen, the
// comments and a new comment, each written once and worded for the kind of
// item.
#include <cstdint>
#include <functional>
#include <string>

#include "commands/connected.hpp"
#include "core/list.hpp"
#include "interactive/interactive.hpp"
#include "models/records.hpp"

namespace kov::commands {

struct ItemKind {
  std::string ref;    // before "#<number>", and in "invalid <ref> number format": "PR", "issue"
  std::string Title;  // at the start of a result line: "Pull request", "Issue"
  std::string aName;  // in the short texts: "a pull request", "an issue"
  std::function<core::Error(const core::Context&, app::App&, std::int64_t, const std::string& comment)> close;
  std::function<core::Error(const core::Context&, app::App&, std::int64_t)> reopen;
  std::function<core::Result<core::List<models::Comment>>(const core::Context&, app::App&, std::int64_t)> comments;
  std::function<core::Result<models::Comment>(const core::Context&, app::App&, std::int64_t, const std::string&)>
      addComment;
  core::Result<bool> (interactive::Interactive::*confirmClose)(std::int64_t, const std::string&);
  // The error of a comment body question that failed.
  std::function<core::Error(const core::Error&)> commentCancelled;
};

// A new pull request or issue as its creation's result line names it: its
// address, or its number ("#5") when the platform's answer gave none that
// reads.
template <class Item>
std::string CreatedItemName(const Item& item) {
  if (item.URL.empty() && item.Number != 0) return "#" + std::to_string(item.Number);
  return item.URL;
}

// The kinds (their executors and words).
const ItemKind& PRKind();
const ItemKind& IssueKind();

// The state and number of the items a list asks for.
struct ItemListOptions {
  std::string State = "open";
  std::int64_t Limit = 30;
};

struct ItemCloseOptions : NumberOptions {
  std::string Comment;
  bool Yes = false;
};
struct ItemCommentOptions : NumberOptions {
  std::string Body;  // asked for when empty
};

core::Error RunItemClose(Connected& r, const ItemKind& kind, const ItemCloseOptions& o);
core::Error RunItemReopen(Connected& r, const ItemKind& kind, const NumberOptions& o);
core::Error RunItemComments(Connected& r, const ItemKind& kind, const NumberOptions& o);
// The terminal UI keeps the new comment.
core::Error RunItemComment(Connected& r, const ItemKind& kind, const ItemCommentOptions& o);

}  // namespace kov::commands
