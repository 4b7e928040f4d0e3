// The `issue` commands: issues of the current repository.
#include "cli/issue.hpp"

#include "cli/cli.hpp"
#include "cli/commands.hpp"
#include "cli/create.hpp"
#include "cli/items.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

core::Error RunIssueList(Connected& r, const IssueListOptions& o) {
  return r.print(executor::ExecuteIssueList(r.ctx, r.app, models::IssueState(o.State), o.Limit),
                 &output::Printer::PrintIssueList);
}

core::Error RunIssueView(Connected& r, const NumberOptions& o) {
  return r.print(issueViewFunc(r.ctx, r.app, o.Number), &output::Printer::PrintIssue);
}

core::Error RunIssueLabels(Connected& r, const IssueNamesOptions& o) {
  if (auto err = executor::ExecuteIssueSetLabels(r.ctx, r.app, o.Number, o.Names)) return err;
  r.out(o.Names.empty() ? core::Sprintf("✓ Labels cleared on issue #%d\n", o.Number)
                        : core::Sprintf("✓ Labels set on issue #%d: %s\n", o.Number, core::Join(o.Names, ", ")));
  return {};
}

core::Error RunIssueAssign(Connected& r, const IssueNamesOptions& o) {
  if (auto err = executor::ExecuteIssueSetAssignees(r.ctx, r.app, o.Number, o.Names)) return err;
  r.out(o.Names.empty() ? core::Sprintf("✓ Assignees cleared on issue #%d\n", o.Number)
                        : core::Sprintf("✓ Issue #%d assigned to: %s\n", o.Number, core::Join(o.Names, ", ")));
  return {};
}

namespace {

// Without --title the fields are asked for (labels and assignees given as
// flags are used); --body alone needs --title.
core::Error performIssueCreate(Command& cmd, const Args&, const IssueCreateOptions& o) {
  if (o.Title.empty()) {
    if (!o.Body.empty()) return core::NewError("--title is required");
    return performIssueCreateInteractive(cmd, IssueFlowGiven{o.Labels, o.Assignees});
  }
  models::IssueCreateOptions opts;
  opts.Title = o.Title;
  opts.Body = o.Body;
  opts.Labels = o.Labels;
  opts.Assignees = o.Assignees;
  return createIssue(cmd, opts, false);
}

// The names of `issue labels` and `issue assign`: none with --clear, else
// the words after the number (at least one).
auto namesAfterNumber(const std::string& field) {
  return [field](const Asker&, const Args& args, IssueNamesOptions& o) -> core::Error {
    if (o.Clear) return {};
    if (args.size() < 2) return core::Error(errors::ErrRequired(field));
    o.Names.assign(args.begin() + 1, args.end());
    return {};
  };
}

}  // namespace

std::unique_ptr<Command> newIssueCommand() {
  auto issue = newCommand("issue", "Manage issues", {}, {}, {"issues"});
  const auto one = cmdtree::ExactArgs(1);

  issue->AddCommand(Declare<IssueListOptions>(
      {.use = "list", .shortText = "List issues", .aliases = {"ls"},
       .flags = [](cmdtree::FlagSet& f, IssueListOptions& o) {
         bindItemList(f, o, "issue state (open, closed, all)", "maximum number of issues to list");
       },
       .work = RunIssueList}));

  issue->AddCommand(Declare<NumberOptions>({.use = "view <number>", .shortText = "View issue details", .args = one,
                                            .aliases = {"show"}, .number = "issue", .work = RunIssueView}));

  issue->AddCommand(Declare<IssueCreateOptions>({
      .use = "create", .shortText = "Create a new issue",
      .flags = [](cmdtree::FlagSet& f, IssueCreateOptions& o) {
        f.StringVarP(&o.Title, "title", "t", "", "issue title");
        f.StringVarP(&o.Body, "body", "b", "", "issue body");
        f.StringSliceVarP(&o.Labels, "labels", "L", {}, "labels (comma-separated)");
        f.StringSliceVarP(&o.Assignees, "assignees", "a", {}, "assignees (comma-separated)");
      },
      .handle = performIssueCreate}));

  addCloseAndReopen(*issue, IssueKind());
  addCommentCommands(*issue, IssueKind());

  issue->AddCommand(Declare<IssueNamesOptions>({
      .use = "labels <number> <labels...>", .shortText = "Set labels on an issue", .args = cmdtree::MinimumNArgs(1),
      .flags = [](cmdtree::FlagSet& f, IssueNamesOptions& o) {
        f.BoolVarP(&o.Clear, "clear", "", false, "clear all labels");
      },
      .number = "issue", .prepare = namesAfterNumber("labels (or use --clear)"), .work = RunIssueLabels}));

  issue->AddCommand(Declare<IssueNamesOptions>({
      .use = "assign <number> <users...>", .shortText = "Assign users to an issue", .args = cmdtree::MinimumNArgs(1),
      .flags = [](cmdtree::FlagSet& f, IssueNamesOptions& o) {
        f.BoolVarP(&o.Clear, "clear", "", false, "clear all assignees");
      },
      .number = "issue", .prepare = namesAfterNumber("assignees (or use --clear)"), .work = RunIssueAssign}));
  return issue;
}

}  // namespace kov::cli
