// The `issue` commands: issues of the current repository.
#include "cli/commands.hpp"
#include "interactive/interactive.hpp"

namespace kov::cli {

namespace {

std::string issueListState = "open";
std::int64_t issueListLimit = 30;
std::string issueCreateTitle, issueCreateBody;
std::vector<std::string> issueCreateLabels, issueCreateAssignees;
std::string issueCloseComment;
bool issueCloseYes = false;
std::string issueCommentBody;
bool issueLabelsClear = false;
bool issueAssignClear = false;

}  // namespace

core::Error runIssueList(Command& cmd, const Args& args) { return notAvailable("issue list"); }

core::Error runIssueView(Command& cmd, const Args& args) { return notAvailable("issue view"); }

core::Error performIssueCreate(Command& cmd, const Args& args) { return notAvailable("issue create"); }

core::Error runIssueClose(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "issue");
  if (!number) return number.err();
  if (!issueCloseYes) {
    auto go = proceedAfter(cmd, interactive::New().ConfirmIssueClose(*number, issueCloseComment));
    if (!go) return go.err();
    if (!*go) return {};
  }
  return notAvailable("issue close");
}

core::Error runIssueReopen(Command& cmd, const Args& args) { return notAvailable("issue reopen"); }

core::Error runIssueComments(Command& cmd, const Args& args) { return notAvailable("issue comments"); }

core::Error runIssueComment(Command& cmd, const Args& args) { return notAvailable("issue comment"); }

core::Error runIssueLabels(Command& cmd, const Args& args) { return notAvailable("issue labels"); }

core::Error runIssueAssign(Command& cmd, const Args& args) { return notAvailable("issue assign"); }

std::unique_ptr<Command> newIssueCommand() {
  auto issue = newCommand("issue", "Manage issues", {}, {}, {"issues"});

  auto list = newCommand("list", "List issues", runIssueList, {}, {"ls"});
  list->Flags().StringVarP(&issueListState, "state", "s", "open", "issue state (open, closed, all)");
  list->Flags().IntVarP(&issueListLimit, "limit", "l", 30, "maximum number of issues to list");
  issue->AddCommand(std::move(list));

  issue->AddCommand(newCommand("view <number>", "View issue details", runIssueView, cmdtree::ExactArgs(1), {"show"}));

  auto create = newCommand("create", "Create a new issue", performIssueCreate);
  create->Flags().StringVarP(&issueCreateTitle, "title", "t", "", "issue title");
  create->Flags().StringVarP(&issueCreateBody, "body", "b", "", "issue body");
  create->Flags().StringSliceVarP(&issueCreateLabels, "labels", "L", {}, "labels (comma-separated)");
  create->Flags().StringSliceVarP(&issueCreateAssignees, "assignees", "a", {}, "assignees (comma-separated)");
  issue->AddCommand(std::move(create));

  auto close = newCommand("close <number>", "Close an issue", runIssueClose, cmdtree::ExactArgs(1), {"rm", "delete"});
  close->Flags().StringVarP(&issueCloseComment, "comment", "c", "", "comment to add before closing");
  close->Flags().BoolVarP(&issueCloseYes, "yes", "y", false, "skip confirmation");
  issue->AddCommand(std::move(close));

  issue->AddCommand(newCommand("reopen <number>", "Reopen a closed issue", runIssueReopen, cmdtree::ExactArgs(1)));
  issue->AddCommand(newCommand("comments <number>", "View comments on an issue", runIssueComments,
                               cmdtree::ExactArgs(1), {"comment", "cmts"}));

  auto comment = newCommand("comment <number>", "Add a comment to an issue", runIssueComment, cmdtree::ExactArgs(1));
  comment->Flags().StringVarP(&issueCommentBody, "body", "b", "", "comment body");
  issue->AddCommand(std::move(comment));

  auto labels = newCommand("labels <number> <labels...>", "Set labels on an issue", runIssueLabels,
                           cmdtree::MinimumNArgs(1));
  labels->Flags().BoolVarP(&issueLabelsClear, "clear", "", false, "clear all labels");
  issue->AddCommand(std::move(labels));

  auto assign = newCommand("assign <number> <users...>", "Assign users to an issue", runIssueAssign,
                           cmdtree::MinimumNArgs(1));
  assign->Flags().BoolVarP(&issueAssignClear, "clear", "", false, "clear all assignees");
  issue->AddCommand(std::move(assign));
  return issue;
}

}  // namespace kov::cli
