// The `issue` commands: issues of the current repository.
#include "cli/commands.hpp"
#include "cli/create.hpp"
#include "cli/items.hpp"
#include "cli/kit.hpp"
#include "commands/issue.hpp"
#include "errors/kov_error.hpp"

namespace kov::cli {

using commands::IssueCreateOptions;
using commands::IssueListOptions;
using commands::IssueNamesOptions;

namespace {

// Without --title the fields are asked for (labels and assignees given as
// flags are used); --body alone needs --title.
core::Error performIssueCreate(const Factory& f, Command& cmd, const Args&, const IssueCreateOptions& o) {
  // With no title, a body alone is an error (`issue create -b text`). Otherwise the prompted flow
  // runs, and flag labels skip the labels question: `issue create -L bug` asks only for the title
  // and body.
  if (o.Title.empty()) {
    if (!o.Body.empty()) return core::NewError("--title is required");
    return performIssueCreateInteractive(f, cmd, IssueFlowGiven{o.Labels, o.Assignees});
  }
  // With a title, the flags map one to one onto the creation options and prompted is false.
  models::IssueCreateOptions opts;
  opts.Title = o.Title;
  opts.Body = o.Body;
  opts.Labels = o.Labels;
  opts.Assignees = o.Assignees;
  return createIssue(f, cmd, opts, false);
}

// The names of `issue labels` and `issue assign`: none with --clear, else
// the words after the number (at least one).
auto namesAfterNumber(const std::string& field) {
  // field is captured by value because the closure outlives this call. args[0] is the number,
  // already parsed by declareErased: `issue labels 7 bug ui` gives Names {"bug", "ui"}, while
  // `issue labels 7` fails as required.
  return [field](const Asker&, const Args& args, IssueNamesOptions& o) -> core::Error {
    // --clear leaves Names empty and ignores any extra words.
    if (o.Clear) return {};
    if (args.size() < 2) return core::Error(errors::ErrRequired(field));
    o.Names.assign(args.begin() + 1, args.end());
    return {};
  };
}

}  // namespace

std::unique_ptr<Command> newIssueCommand(const Factory& f) {
  auto issue = newCommand("issue", "Manage issues", {}, {}, {"issues"});
  // One argument checker is shared by `view`.
  const auto one = cmdtree::ExactArgs(1);

  issue->AddCommand(Declare<IssueListOptions>(f,
      {.use = "list", .shortText = "List issues", .aliases = {"ls"},
       .flags = [](cmdtree::FlagSet& f, IssueListOptions& o) {
         bindItemList(f, o, "issue state (open, closed, all)", "maximum number of issues to list");
       },
       .work = commands::RunIssueList}));

  // Because `.number` is "issue", args[0] is parsed in base 10 and a bad value reads "invalid
  // issue number format".
  issue->AddCommand(Declare<NumberOptions>(f, {.use = "view <number>", .shortText = "View issue details", .args = one,
                                            .aliases = {"show"}, .number = "issue", .work = commands::RunIssueView}));

  // With `.handle`, declareErased calls performIssueCreate directly, skipping the number, prepare
  // and confirmation steps.
  issue->AddCommand(Declare<IssueCreateOptions>(f, {
      .use = "create", .shortText = "Create a new issue",
      .flags = [](cmdtree::FlagSet& f, IssueCreateOptions& o) {
        f.StringVarP(&o.Title, "title", "t", "", "issue title");
        f.StringVarP(&o.Body, "body", "b", "", "issue body");
        f.StringSliceVarP(&o.Labels, "labels", "L", {}, "labels (comma-separated)");
        f.StringSliceVarP(&o.Assignees, "assignees", "a", {}, "assignees (comma-separated)");
      },
      .handle = performIssueCreate}));

  // close, reopen, comments and comment are worded with IssueKind.
  addCloseAndReopen(f, *issue, IssueKind());
  addCommentCommands(f, *issue, IssueKind());

  // MinimumNArgs(1) lets --clear run with the number alone; without --clear, prepare demands at
  // least one name.
  issue->AddCommand(Declare<IssueNamesOptions>(f, {
      .use = "labels <number> <labels...>", .shortText = "Set labels on an issue", .args = cmdtree::MinimumNArgs(1),
      .flags = [](cmdtree::FlagSet& f, IssueNamesOptions& o) {
        f.BoolVarP(&o.Clear, "clear", "", false, "clear all labels");
      },
      .number = "issue", .prepare = namesAfterNumber("labels (or use --clear)"), .work = commands::RunIssueLabels}));

  issue->AddCommand(Declare<IssueNamesOptions>(f, {
      .use = "assign <number> <users...>", .shortText = "Assign users to an issue", .args = cmdtree::MinimumNArgs(1),
      .flags = [](cmdtree::FlagSet& f, IssueNamesOptions& o) {
        f.BoolVarP(&o.Clear, "clear", "", false, "clear all assignees");
      },
      .number = "issue", .prepare = namesAfterNumber("assignees (or use --clear)"), .work = commands::RunIssueAssign}));
  return issue;
}

}  // namespace kov::cli
