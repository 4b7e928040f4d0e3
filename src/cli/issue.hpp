#pragma once
// The `issue` commands' options and their connected work, shared by the
// command line and the terminal UI.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/kit.hpp"

namespace kov::cli {

struct IssueListOptions {
  std::string State = "open";
  std::int64_t Limit = 30;
};
struct IssueCreateOptions {
  std::string Title, Body;
  std::vector<std::string> Labels, Assignees;
};
struct IssueCloseOptions : NumberOptions {
  std::string Comment;
  bool Yes = false;
};
struct IssueCommentOptions : NumberOptions {
  std::string Body;  // asked for when empty
};
// `issue labels` and `issue assign`: the names after the number, or none
// with --clear.
struct IssueNamesOptions : NumberOptions {
  bool Clear = false;
  std::vector<std::string> Names;
};

core::Error RunIssueList(Run& r, const IssueListOptions& o);
core::Error RunIssueView(Run& r, const NumberOptions& o);
core::Error RunIssueClose(Run& r, const IssueCloseOptions& o);
core::Error RunIssueReopen(Run& r, const NumberOptions& o);
core::Error RunIssueComments(Run& r, const NumberOptions& o);
core::Error RunIssueComment(Run& r, const IssueCommentOptions& o);
core::Error RunIssueLabels(Run& r, const IssueNamesOptions& o);
core::Error RunIssueAssign(Run& r, const IssueNamesOptions& o);

}  // namespace kov::cli
