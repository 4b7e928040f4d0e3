#pragma once
// The `issue` commands' options and their connected work (close, reopen
// and the comments are the item commands of items.hpp).
#include <functional>
#include <string>
#include <vector>

#include "commands/connected.hpp"
#include "commands/items.hpp"
#include "models/options.hpp"

namespace kov::commands {

using IssueListOptions = ItemListOptions;
// The flags of `issue create`; the work takes the record the executor gets.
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
// "✓ Issue created: <url>", after an empty line when the fields were
// asked for (prompted); with --verbose and no questions its number and
// title. The terminal UI keeps the issue.
core::Error RunIssueCreate(Connected& r, const models::IssueCreateOptions& o, bool prompted = false);
core::Error RunIssueLabels(Connected& r, const IssueNamesOptions& o);
core::Error RunIssueAssign(Connected& r, const IssueNamesOptions& o);

}  // namespace kov::commands
