// The `pr` commands: pull requests (merge requests on GitLab) of the
// current repository.
#include "cli/cli.hpp"
#include "cli/commands.hpp"
#include "cli/create.hpp"
#include "cli/runner.hpp"
#include "cmdtree/flag.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "errors/kov_error.hpp"
#include "executor/executor.hpp"
#include "flags/flags.hpp"
#include "interactive/interactive.hpp"

namespace kov::cli {

namespace {

// Flag values; `pr create` and `pr request-review` share --reviewers.
std::string prListState = "open";
std::int64_t prListLimit = 30;
bool prListProgress = true;
std::string prCreateTitle, prCreateBody, prCreateBase, prCreateHead, prCreateMilestone;
bool prCreateDraft = false;
std::vector<std::string> prCreateLabels, prCreateAssignees, prReviewers;
std::string prCloseComment;
bool prCloseYes = false;
bool prMergeSquash = false, prMergeRebase = false, prMergeDeleteBranch = true, prMergeYes = false;
std::string prMergeMessage;
std::string prCommentBody;

}  // namespace

core::Result<std::int64_t> parseNumber(const std::string& text, const std::string& kind) {
  auto n = cmdtree::ParseGoInt(text, 10);
  if (n) return *n;
  auto err = errors::New(errors::ErrorTypeInvalidInput, core::Sprintf("invalid %s number format", kind));
  err->WithSuggestion(core::Sprintf("Check the value of '%s'", text));
  err->WithContext("field", text);
  err->WithContext("input", text);
  return core::Error(err);
}

namespace {

// Whether any create flag other than --title has a value.
bool prCreateHasOtherFlags() {
  return !prCreateBody.empty() || !prCreateBase.empty() || !prCreateHead.empty() || !prCreateMilestone.empty() ||
         prCreateDraft || !prCreateLabels.empty() || !prCreateAssignees.empty() || !prReviewers.empty();
}

}  // namespace

core::Error runPRList(Command& cmd, const Args& args) {
  return runAppCommandWithAuthRecovery("pr list", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto list = executor::ExecutePRList(ctx, a, models::PRState(prListState), prListLimit, prListProgress);
    if (!list) return list.err();
    a.GetPrinter()->PrintPRList(*list);
    return {};
  });
}

core::Error runPRView(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "PR");
  if (!number) return number.err();
  return runAppCommandWithAuthRecovery("pr view", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto pr = executor::ExecutePRView(ctx, a, *number);
    if (!pr) return pr.err();
    a.GetPrinter()->PrintPR(*pr);
    return {};
  });
}

core::Error performPRCreate(Command& cmd, const Args& args) {
  if (prCreateTitle.empty()) {
    if (prCreateHasOtherFlags()) return core::NewError("--title is required");
    return performPRCreateInteractive(cmd);
  }
  models::PRCreateOptions opts;
  opts.Title = prCreateTitle;
  opts.Body = prCreateBody;
  opts.SourceBranch = prCreateHead;
  opts.TargetBranch = prCreateBase;
  opts.IsDraft = prCreateDraft;
  opts.Labels = prCreateLabels;
  opts.Assignees = prCreateAssignees;
  opts.Reviewers = prReviewers;
  opts.Milestone = prCreateMilestone;
  auto pr = createPR(opts);
  if (!pr) return pr.err();
  printOut(cmd, core::Sprintf("✓ Pull request created: %s\n", pr->URL));
  if (flags::Verbose) {
    printOut(cmd, core::Sprintf("  Number: #%d\n  Title: %s\n  Branch: %s → %s\n", pr->Number, pr->Title,
                             pr->SourceBranch, pr->TargetBranch));
  }
  return {};
}

core::Error runPRClose(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "PR");
  if (!number) return number.err();
  if (!prCloseYes) {
    auto go = proceedAfter(cmd, interactive::New().ConfirmPRClose(*number, prCloseComment));
    if (!go) return go.err();
    if (!*go) return {};
  }
  return runAppCommandWithAuthRecovery("pr close", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecutePRClose(ctx, a, *number, prCloseComment)) return err;
    printOut(cmd, core::Sprintf("✓ Pull request #%d closed\n", *number));
    return {};
  });
}

core::Error runPRReopen(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "PR");
  if (!number) return number.err();
  return runAppCommandWithAuthRecovery("pr reopen", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecutePRReopen(ctx, a, *number)) return err;
    printOut(cmd, core::Sprintf("✓ Pull request #%d reopened\n", *number));
    return {};
  });
}

core::Error runPRMerge(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "PR");
  if (!number) return number.err();
  std::string method = prMergeSquash ? "squash" : prMergeRebase ? "rebase" : "merge";
  if (!prMergeYes) {
    auto go = proceedAfter(cmd, interactive::New().ConfirmPRMerge(*number, method, prMergeDeleteBranch));
    if (!go) return go.err();
    if (!*go) return {};
  }
  models::PRMergeOptions opts;
  opts.Method = models::MergeMethod(method);
  opts.CommitMessage = prMergeMessage;
  opts.DeleteBranch = prMergeDeleteBranch;
  return runAppCommandWithAuthRecovery("pr merge", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecutePRMerge(ctx, a, *number, opts)) return err;
    printOut(cmd, core::Sprintf("✓ Pull request #%d merged using %s\n", *number, method));
    return {};
  });
}

core::Error runPRDiff(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "PR");
  if (!number) return number.err();
  return runAppCommandWithAuthRecovery("pr diff", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto diff = executor::ExecutePRDiff(ctx, a, *number);
    if (!diff) return diff.err();
    printOut(cmd, *diff + "\n");
    return {};
  });
}

core::Error runPRComments(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "PR");
  if (!number) return number.err();
  return runAppCommandWithAuthRecovery("pr comments", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto comments = executor::ExecutePRComments(ctx, a, *number);
    if (!comments) return comments.err();
    a.GetPrinter()->PrintComments(*comments);
    return {};
  });
}

core::Error runPRComment(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "PR");
  if (!number) return number.err();
  std::string body = prCommentBody;
  if (body.empty()) {
    prompt::Answer answer;
    if (auto err = askOne(prompt::Multiline{"Comment body:"}, answer, prompt::WithValidator(prompt::Required))) {
      return core::Errorf("prompt cancelled: %w", err);
    }
    body = answer.Text;
  }
  return runAppCommandWithAuthRecovery("pr comment", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    auto comment = executor::ExecutePRAddComment(ctx, a, *number, body);
    if (!comment) return comment.err();
    printOut(cmd, core::Sprintf("✓ Comment added to PR #%d\n", *number));
    return {};
  });
}

core::Error runPRRequestReview(Command& cmd, const Args& args) {
  auto number = parseNumber(args.at(0), "PR");
  if (!number) return number.err();
  if (prReviewers.empty()) return core::NewError("--reviewers is required");
  return runAppCommandWithAuthRecovery("pr request-review", [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(a)) return err;
    if (auto err = executor::ExecutePRRequestReview(ctx, a, *number, prReviewers)) return err;
    printOut(cmd, core::Sprintf("✓ Review requested from %s for PR #%d\n", core::Join(prReviewers, ", "), *number));
    return {};
  });
}

std::unique_ptr<Command> newPRCommand() {
  auto pr = newCommand("pr", "Manage pull requests", {}, {}, {"pull-request"});
  pr->Long =
      "Work with the pull requests of the current repository (merge requests on\n"
      "GitLab): list, view, create, close, reopen, merge, diff, comment and request\n"
      "reviews.";

  auto list = newCommand("list", "List pull requests", runPRList, {}, {"ls"});
  list->Flags().StringVarP(&prListState, "state", "s", "open", "PR state (open, closed, merged, all)");
  list->Flags().IntVarP(&prListLimit, "limit", "l", 30, "maximum number of PRs to list");
  list->Flags().BoolVarP(&prListProgress, "progress", "p", true, "show progress bar");
  pr->AddCommand(std::move(list));

  pr->AddCommand(newCommand("view <number>", "View pull request details", runPRView, cmdtree::ExactArgs(1), {"show"}));

  auto create = newCommand("create", "Create a new pull request", performPRCreate);
  auto& cf = create->Flags();
  cf.StringVarP(&prCreateTitle, "title", "t", "", "PR title");
  cf.StringVarP(&prCreateBody, "body", "b", "", "PR body");
  cf.StringVarP(&prCreateBase, "base", "B", "", "target branch (default: repository default)");
  cf.StringVarP(&prCreateHead, "head", "H", "", "source branch (default: current branch)");
  cf.BoolVarP(&prCreateDraft, "draft", "d", false, "create as draft");
  cf.StringSliceVarP(&prCreateLabels, "labels", "L", {}, "labels (comma-separated)");
  cf.StringSliceVarP(&prCreateAssignees, "assignees", "a", {}, "assignees (comma-separated)");
  cf.StringSliceVarP(&prReviewers, "reviewers", "r", {}, "reviewers (comma-separated)");
  cf.StringVarP(&prCreateMilestone, "milestone", "m", "", "milestone");
  pr->AddCommand(std::move(create));

  auto close = newCommand("close <number>", "Close a pull request", runPRClose, cmdtree::ExactArgs(1), {"rm", "delete"});
  close->Flags().StringVarP(&prCloseComment, "comment", "c", "", "comment to add before closing");
  close->Flags().BoolVarP(&prCloseYes, "yes", "y", false, "skip confirmation");
  pr->AddCommand(std::move(close));

  pr->AddCommand(newCommand("reopen <number>", "Reopen a closed pull request", runPRReopen, cmdtree::ExactArgs(1)));

  auto merge = newCommand("merge <number>", "Merge a pull request", runPRMerge, cmdtree::ExactArgs(1));
  auto& mf = merge->Flags();
  mf.BoolVarP(&prMergeSquash, "squash", "", false, "squash commits");
  mf.BoolVarP(&prMergeRebase, "rebase", "", false, "rebase and merge");
  mf.StringVarP(&prMergeMessage, "message", "m", "", "merge commit message");
  mf.BoolVarP(&prMergeDeleteBranch, "delete-branch", "", true, "delete branch after merge");
  mf.BoolVarP(&prMergeYes, "yes", "y", false, "skip confirmation");
  pr->AddCommand(std::move(merge));

  pr->AddCommand(newCommand("diff <number>", "View the diff of a pull request", runPRDiff, cmdtree::ExactArgs(1)));
  pr->AddCommand(newCommand("comments <number>", "View comments on a pull request", runPRComments,
                            cmdtree::ExactArgs(1), {"comment", "cmts"}));

  auto comment = newCommand("comment <number>", "Add a comment to a pull request", runPRComment, cmdtree::ExactArgs(1));
  comment->Flags().StringVarP(&prCommentBody, "body", "b", "", "comment body");
  pr->AddCommand(std::move(comment));

  auto review = newCommand("request-review <number>", "Request reviews from users", runPRRequestReview,
                           cmdtree::ExactArgs(1));
  review->Flags().StringSliceVarP(&prReviewers, "reviewers", "r", {}, "reviewers (comma-separated)");
  pr->AddCommand(std::move(review));
  return pr;
}

}  // namespace kov::cli
