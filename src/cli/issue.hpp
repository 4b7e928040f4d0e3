#pragma once
// The `issue` commands' options and their connected work, shared by the
// command line and the terminal UI (close, reopen and the comments are the
// item commands of items.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "cli/items.hpp"
#include "cli/kit.hpp"

namespace kov::cli {

using IssueListOptions = ItemListOptions;
struct IssueCreateOptions {
  std::string Title, Body;
  std::vector<std::string> Labels, Assignees;
};
// `issue labels` and `issue assign`: the names after the number, or none
// with --clear.
struct IssueNamesOptions : NumberOptions {
  bool Clear = false;
  std::vector<std::string> Names;
};

core::Error RunIssueList(Connected& r, const IssueListOptions& o);
core::Error RunIssueView(Connected& r, const NumberOptions& o);
core::Error RunIssueLabels(Connected& r, const IssueNamesOptions& o);
core::Error RunIssueAssign(Connected& r, const IssueNamesOptions& o);

}  // namespace kov::cli
