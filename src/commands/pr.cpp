/*
 * Runs the pr list, view, create, merge, diff and review-request commands by calling the pull
 * request executors with the App. Their results are printed, written as lines or kept for the
 * terminal UI.
 */
#include "commands/pr.hpp"

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "executor/pr.hpp"
#include "app/app.hpp"

namespace kov::commands {

core::Error RunPRList(Connected& r, const PRListOptions& o) {
  return r.print(executor::ExecutePRList(r.ctx, r.app, models::PRState(o.State), o.Limit, o.Progress),
                 &output::Printer::PrintPRList);
}

core::Error RunPRView(Connected& r, const NumberOptions& o) {
  return r.print(executor::ExecutePRView(r.ctx, r.app, o.Number), &output::Printer::PrintPR);
}

core::Error RunPRCreate(Connected& r, const models::PRCreateOptions& o) {
  // This lives across the create call, so Noted() afterwards tells whether that answer came
  // without a record.
  core::AnswersWithoutRecord recordless;
  auto pr = executor::ExecutePRCreate(r.ctx, r.app, o);
  if (!pr) return pr.err();
  // The record is kept before the result line, even when it names nothing.
  r.keep(*pr);
  // Gives the URL, or "#<number>" when the URL is empty and the number nonzero, and is empty when
  // both are missing.
  const std::string name = CreatedItemName(*pr);
  r.created("Pull request", name, "pr list", "", recordless.Noted());
  // An answer that named no new item told nothing more about it either.
  if (r.verbose() && !name.empty()) {
    r.out(core::Sprintf("  Number: #%d\n  Title: %s\n  Branch: %s → %s\n", pr->Number, pr->Title, pr->SourceBranch,
                        pr->TargetBranch));
  }
  return {};
}

core::Error RunPRMerge(Connected& r, const PRMergeOptions& o) {
  models::PRMergeOptions merge;
  // method() prefers squash over rebase over merge, so --squash --rebase gives "squash", and the
  // same word is printed below.
  merge.Method = models::MergeMethod(o.method());
  merge.CommitMessage = o.Message;
  merge.DeleteBranch = o.DeleteBranch;
  if (auto err = executor::ExecutePRMerge(r.ctx, r.app, o.Number, merge)) return err;
  r.out(core::Sprintf("✓ Pull request #%d merged using %s\n", o.Number, o.method()));
  return {};
}

core::Error RunPRDiff(Connected& r, const NumberOptions& o) {
  auto diff = executor::ExecutePRDiff(r.ctx, r.app, o.Number);
  if (!diff) return diff.err();
  // The diff is kept as text and written as content with a trailing line feed.
  r.keep(*diff);
  r.content(*diff + "\n");
  return {};
}

core::Error RunPRRequestReview(Connected& r, const PRRequestReviewOptions& o) {
  if (auto err = executor::ExecutePRRequestReview(r.ctx, r.app, o.Number, o.Reviewers)) return err;
  // For example, Reviewers {"a", "b"} prints "Review requested from a, b for PR #4".
  r.out(core::Sprintf("✓ Review requested from %s for PR #%d\n", core::Join(o.Reviewers, ", "), o.Number));
  return {};
}

}  // namespace kov::commands
