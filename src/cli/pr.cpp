// The `pr` commands: pull requests (merge requests on GitLab) of the
// current repository.
#include "cli/commands.hpp"
#include "cli/create.hpp"
#include "cli/items.hpp"
#include "cli/kit.hpp"
#include "commands/pr.hpp"

namespace kov::cli {

using commands::PRCreateOptions;
using commands::PRListOptions;
using commands::PRMergeOptions;
using commands::PRRequestReviewOptions;

namespace {

// Without --title the fields are asked for; --title is then required as
// soon as any other describing flag is given. Without --head the head is
// the current branch, found before anything is connected (a detached HEAD
// is refused there); without --base the executor takes the repository's
// default branch.
core::Error performPRCreate(const Factory& f, Command& cmd, const Args&, const PRCreateOptions& o) {
  // With no --title, the choice depends on the other describing flags. If none is given, the whole
  // creation is prompted. If any one is given, the command is refused rather than half-prompted:
  // `pr create --draft` fails with "--title is required".
  if (o.Title.empty()) {
    bool others = !o.Body.empty() || !o.Base.empty() || !o.Head.empty() || !o.Milestone.empty() || o.Draft ||
                  !o.Labels.empty() || !o.Assignees.empty() || !o.Reviewers.empty();
    if (others) return core::NewError("--title is required");
    return performPRCreateInteractive(f, cmd);
  }
  // Copies the command line's record into the model record that RunPRCreate takes. Head becomes
  // SourceBranch, Base becomes TargetBranch, and the other fields keep their names.
  models::PRCreateOptions opts;
  opts.Title = o.Title;
  opts.Body = o.Body;
  opts.SourceBranch = o.Head;
  // The current branch is looked up only when --head is absent. If that lookup fails, its error
  // ends the command before any session is made or anything is connected.
  if (opts.SourceBranch.empty()) {
    auto branch = f.currentBranch();
    if (!branch) return branch.err();
    opts.SourceBranch = *branch;
  }
  // An empty --base is passed on as an empty TargetBranch.
  opts.TargetBranch = o.Base;
  opts.IsDraft = o.Draft;
  opts.Labels = o.Labels;
  opts.Assignees = o.Assignees;
  opts.Reviewers = o.Reviewers;
  opts.Milestone = o.Milestone;
  // This path bypasses prepare, confirm and work, so it calls the runner itself with a fresh
  // session for cmd and the name "pr create".
  return RunCommand<models::PRCreateOptions>(f, newCommandSession(&cmd), "pr create", opts, commands::RunPRCreate);
}

}  // namespace

std::unique_ptr<Command> newPRCommand(const Factory& f) {
  auto pr = newCommand("pr", "Manage pull requests", {}, {}, {"pull-request"});
  pr->Long =
      "Work with the pull requests of the current repository (merge requests on\n"
      "GitLab): list, view, create, close, reopen, merge, diff, comment and request\n"
      "reviews.";
  // One PositionalArgs value, copied into each numbered subcommand's spec.
  const auto one = cmdtree::ExactArgs(1);

  pr->AddCommand(Declare<PRListOptions>(f, {
      .use = "list", .shortText = "List pull requests", .aliases = {"ls"},
      .flags = [](cmdtree::FlagSet& f, PRListOptions& o) {
        // bindItemList binds the list flags shared with other item kinds. The progress bar is on
        // by default, so only `--progress=false` turns it off.
        bindItemList(f, o, "PR state (open, closed, merged, all)", "maximum number of PRs to list");
        f.BoolVarP(&o.Progress, "progress", "p", true, "show progress bar");
      },
      .work = commands::RunPRList}));

  // .number = "PR" puts the first argument into NumberOptions::Number. A non-numeric argument
  // fails with "invalid PR number format" before anything is connected.
  pr->AddCommand(Declare<NumberOptions>(f, {.use = "view <number>", .shortText = "View pull request details",
                                         .args = one, .aliases = {"show"}, .number = "PR", .work = commands::RunPRView}));

  // Create declares a .handle, so performPRCreate runs the whole flow itself and chooses between
  // the prompted creation and the flags.
  pr->AddCommand(Declare<PRCreateOptions>(f, {
      .use = "create", .shortText = "Create a new pull request",
      .flags = [](cmdtree::FlagSet& f, PRCreateOptions& o) {
        f.StringVarP(&o.Title, "title", "t", "", "PR title");
        f.StringVarP(&o.Body, "body", "b", "", "PR body");
        f.StringVarP(&o.Base, "base", "B", "", "target branch (default: repository default)");
        f.StringVarP(&o.Head, "head", "H", "", "source branch (default: current branch)");
        f.BoolVarP(&o.Draft, "draft", "d", false, "create as draft");
        f.StringSliceVarP(&o.Labels, "labels", "L", {}, "labels (comma-separated)");
        f.StringSliceVarP(&o.Assignees, "assignees", "a", {}, "assignees (comma-separated)");
        f.StringSliceVarP(&o.Reviewers, "reviewers", "r", {}, "reviewers (comma-separated)");
        f.StringVarP(&o.Milestone, "milestone", "m", "", "milestone");
      },
      .handle = performPRCreate}));

  // Close and reopen come from the item helpers shared with other item kinds; PRKind selects the
  // pull-request wording and work.
  addCloseAndReopen(f, *pr, PRKind());

  pr->AddCommand(Declare<PRMergeOptions>(f, {
      .use = "merge <number>", .shortText = "Merge a pull request", .args = one,
      .flags = [](cmdtree::FlagSet& f, PRMergeOptions& o) {
        // If both --squash and --rebase are given, method() checks Squash first, so the result is
        // "squash".
        f.BoolVarP(&o.Squash, "squash", "", false, "squash commits");
        f.BoolVarP(&o.Rebase, "rebase", "", false, "rebase and merge");
        f.StringVarP(&o.Message, "message", "m", "", "merge commit message");
        // --delete-branch defaults to true, so only `--delete-branch=false` keeps the source
        // branch.
        f.BoolVarP(&o.DeleteBranch, "delete-branch", "", true, "delete branch after merge");
        f.BoolVarP(&o.Yes, "yes", "y", false, "skip confirmation");
      },
      .number = "PR",
      .confirm = [](interactive::Interactive& c, const PRMergeOptions& o) {
        // --yes answers true without asking. Otherwise the question shows the number, the merge
        // method and whether the branch will be deleted, and a "no" ends the command before it
        // connects.
        return o.Yes ? core::Result<bool>(true) : c.ConfirmPRMerge(o.Number, o.method(), o.DeleteBranch);
      },
      .work = commands::RunPRMerge}));

  pr->AddCommand(Declare<NumberOptions>(f, {.use = "diff <number>", .shortText = "View the diff of a pull request",
                                         .args = one, .number = "PR", .work = commands::RunPRDiff}));
  // The comment commands come from the same item helpers, also with PRKind.
  addCommentCommands(f, *pr, PRKind());

  pr->AddCommand(Declare<PRRequestReviewOptions>(f, {
      .use = "request-review <number>", .shortText = "Request reviews from users", .args = one,
      .flags = [](cmdtree::FlagSet& f, PRRequestReviewOptions& o) {
        f.StringSliceVarP(&o.Reviewers, "reviewers", "r", {}, "reviewers (comma-separated)");
      },
      .number = "PR",
      .prepare = [](const Asker&, const Args&, PRRequestReviewOptions& o) -> core::Error {
        // The empty-reviewers check is made in prepare, so the command is refused before any
        // connection is made.
        if (o.Reviewers.empty()) return core::NewError("--reviewers is required");
        return {};
      },
      .work = commands::RunPRRequestReview}));
  return pr;
}

}  // namespace kov::cli
