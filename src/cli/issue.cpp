// The `issue` commands: issues of the current repository.
#include "cli/cli.hpp"
#include "cli/commands.hpp"
#include "cli/create.hpp"
#include "cli/runner.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "executor/executor.hpp"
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

namespace {

// The names of `issue labels` and `issue assign`: none with --clear, else
// the words after the number (at least one).
core::Result<std::vector<std::string>> namesAfterNumber(const Args& args, bool clear, const std::string& field) {
  if (clear) return std::vector<std::string>{};
  if (args.size() < 2) return core::Error(errors::ErrRequired(field));
  return std::vector<std::string>(args.begin() + 1, args.end());
}

}  // namespace

core::Error runIssueList(Command& cmd, const Args& args) {
  return runAppCommandWithAuthRecovery("issue list", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto list = executor::ExecuteIssueList(ctx, a, models::IssueState(issueListState), issueListLimit);
    if (!list) return list.err();
    a.GetPrinter()->PrintIssueList(*list);
    return {};
  });
}

core::Error runIssueView(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "issue");
  if (!number) return number.err();
  return runAppCommandWithAuthRecovery("issue view", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto issue = issueViewFunc(ctx, a, *number);
    if (!issue) return issue.err();
    a.GetPrinter()->PrintIssue(*issue);
    return {};
  });
}

core::Error performIssueCreate(Command& cmd, const Args& args) {
  if (issueCreateTitle.empty()) {
    if (!issueCreateBody.empty()) return core::NewError("--title is required");
    return performIssueCreateInteractive(cmd, IssueFlowGiven{issueCreateLabels, issueCreateAssignees});
  }
  models::IssueCreateOptions opts;
  opts.Title = issueCreateTitle;
  opts.Body = issueCreateBody;
  opts.Labels = issueCreateLabels;
  opts.Assignees = issueCreateAssignees;
  return createIssue(cmd, opts, false);
}

core::Error runIssueClose(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "issue");
  if (!number) return number.err();
  if (!issueCloseYes) {
    auto go = proceedAfter(cmd, interactive::New().ConfirmIssueClose(*number, issueCloseComment));
    if (!go) return go.err();
    if (!*go) return {};
  }
  return runAppCommandWithAuthRecovery("issue close", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecuteIssueClose(ctx, a, *number, issueCloseComment)) return err;
    printOut(cmd, core::Sprintf("✓ Issue #%d closed\n", *number));
    return {};
  });
}

core::Error runIssueReopen(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "issue");
  if (!number) return number.err();
  return runAppCommandWithAuthRecovery("issue reopen", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecuteIssueReopen(ctx, a, *number)) return err;
    printOut(cmd, core::Sprintf("✓ Issue #%d reopened\n", *number));
    return {};
  });
}

core::Error runIssueComments(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "issue");
  if (!number) return number.err();
  return runAppCommandWithAuthRecovery("issue comments", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto comments = executor::ExecuteIssueComments(ctx, a, *number);
    if (!comments) return comments.err();
    a.GetPrinter()->PrintComments(*comments);
    return {};
  });
}

core::Error runIssueComment(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "issue");
  if (!number) return number.err();
  std::string body = issueCommentBody;
  if (body.empty()) {
    prompt::Answer answer;
    if (askOne(prompt::Multiline{"Comment body:"}, answer, prompt::WithValidator(prompt::Required))) {
      return core::Error(errors::New(errors::ErrorTypeGeneral, core::Sprintf("%s cancelled by user", "comment body prompt")));
    }
    body = answer.Text;
  }
  return runAppCommandWithAuthRecovery("issue comment", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto comment = executor::ExecuteIssueAddComment(ctx, a, *number, body);
    if (!comment) return comment.err();
    printOut(cmd, core::Sprintf("✓ Comment added to issue #%d\n", *number));
    return {};
  });
}

core::Error runIssueLabels(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "issue");
  if (!number) return number.err();
  auto labels = namesAfterNumber(args, issueLabelsClear, "labels (or use --clear)");
  if (!labels) return labels.err();
  return runAppCommandWithAuthRecovery("issue labels", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecuteIssueSetLabels(ctx, a, *number, *labels)) return err;
    if (labels->empty()) {
      printOut(cmd, core::Sprintf("✓ Labels cleared on issue #%d\n", *number));
    } else {
      printOut(cmd, core::Sprintf("✓ Labels set on issue #%d: %s\n", *number, core::Join(*labels, ", ")));
    }
    return {};
  });
}

core::Error runIssueAssign(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "issue");
  if (!number) return number.err();
  auto users = namesAfterNumber(args, issueAssignClear, "assignees (or use --clear)");
  if (!users) return users.err();
  return runAppCommandWithAuthRecovery("issue assign", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecuteIssueSetAssignees(ctx, a, *number, *users)) return err;
    if (users->empty()) {
      printOut(cmd, core::Sprintf("✓ Assignees cleared on issue #%d\n", *number));
    } else {
      printOut(cmd, core::Sprintf("✓ Issue #%d assigned to: %s\n", *number, core::Join(*users, ", ")));
    }
    return {};
  });
}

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
