#pragma once
// The `pr` commands' options and their connected work (close, reopen and
// the comments are the item commands of items.hpp).
#include <functional>
#include <string>
#include <vector>

#include "commands/connected.hpp"
#include "commands/items.hpp"
#include "models/options.hpp"

namespace kov::commands {

struct PRListOptions : ItemListOptions {
  bool Progress = true;
};
// The flags of `pr create`; the work takes the record the executor gets.
struct PRCreateOptions {
  std::string Title, Body, Base, Head, Milestone;
  bool Draft = false;
  std::vector<std::string> Labels, Assignees, Reviewers;
};
struct PRMergeOptions : NumberOptions {
  bool Squash = false, Rebase = false, DeleteBranch = true, Yes = false;
  std::string Message;
  // "squash", "rebase" or "merge", from the flags.
  std::string method() const { return Squash ? "squash" : Rebase ? "rebase" : "merge"; }
};
struct PRRequestReviewOptions : NumberOptions {
  std::vector<std::string> Reviewers;
};

core::Error RunPRList(Connected& r, const PRListOptions& o);
core::Error RunPRView(Connected& r, const NumberOptions& o);
// "✓ Pull request created: <url>" (with --verbose its number, title and
// branches); the terminal UI keeps the pull request.
core::Error RunPRCreate(Connected& r, const models::PRCreateOptions& o);
core::Error RunPRMerge(Connected& r, const PRMergeOptions& o);
// The diff as content; the terminal UI keeps its text.
core::Error RunPRDiff(Connected& r, const NumberOptions& o);
core::Error RunPRRequestReview(Connected& r, const PRRequestReviewOptions& o);

}  // namespace kov::commands
