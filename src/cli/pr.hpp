#pragma once
// The `pr` commands' options and their connected work, shared by the
// command line and the terminal UI (close, reopen and the comments are the
// item commands of items.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "cli/items.hpp"
#include "cli/kit.hpp"

namespace kov::cli {

struct PRListOptions : ItemListOptions {
  bool Progress = true;
};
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
core::Error RunPRMerge(Connected& r, const PRMergeOptions& o);
core::Error RunPRDiff(Connected& r, const NumberOptions& o);
core::Error RunPRRequestReview(Connected& r, const PRRequestReviewOptions& o);

}  // namespace kov::cli
