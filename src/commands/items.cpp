/*
 * Builds the two item kinds, pull requests and issues, and runs the close, reopen, comment-list
 * and new-comment commands through whichever kind is passed. Each kind is a static table holding
 * its executor functions, its close confirmation, its failed-prompt error and the words for its
 * result lines. Each Run function calls the kind's executor with the connection's context and App
 * and returns that error unchanged. Only on success does it write a line worded with the kind's
 * Title or ref.
 */
#include "commands/items.hpp"

#include "core/gofmt.hpp"
#include "core/warnings.hpp"
#include "errors/kov_error.hpp"
#include "executor/issue.hpp"
#include "executor/pr.hpp"

namespace kov::commands {

const ItemKind& PRKind() {
  // A function-local static is built on the first call and shared after that, so the returned
  // reference stays valid for the rest of the run.
  static const ItemKind kind{
      "PR", "Pull request", "a pull request", &executor::ExecutePRClose, &executor::ExecutePRReopen,
      &executor::ExecutePRComments, &executor::ExecutePRAddComment, &interactive::Interactive::ConfirmPRClose,
      [](const core::Error& err) { return core::Errorf("prompt cancelled: %w", err); }};
  return kind;
}

const ItemKind& IssueKind() {
  static const ItemKind kind{
      "issue", "Issue", "an issue", &executor::ExecuteIssueClose, &executor::ExecuteIssueReopen,
      &executor::ExecuteIssueComments, &executor::ExecuteIssueAddComment, &interactive::Interactive::ConfirmIssueClose,
      [](const core::Error&) {
        // For issues, the prompt's error is dropped and replaced by a general-type error with a
        // fixed message.
        return core::Error(errors::New(errors::ErrorTypeGeneral, "comment body prompt cancelled by user"));
      }};
  return kind;
}

core::Error RunItemClose(Connected& r, const ItemKind& kind, const ItemCloseOptions& o) {
  if (auto err = kind.close(r.ctx, r.app, o.Number, o.Comment)) return err;
  r.out(core::Sprintf("✓ %s #%d closed\n", kind.Title, o.Number));
  return {};
}

core::Error RunItemReopen(Connected& r, const ItemKind& kind, const NumberOptions& o) {
  if (auto err = kind.reopen(r.ctx, r.app, o.Number)) return err;
  r.out(core::Sprintf("✓ %s #%d reopened\n", kind.Title, o.Number));
  return {};
}

core::Error RunItemComments(Connected& r, const ItemKind& kind, const NumberOptions& o) {
  return r.print(kind.comments(r.ctx, r.app, o.Number), &output::Printer::PrintComments);
}

core::Error RunItemComment(Connected& r, const ItemKind& kind, const ItemCommentOptions& o) {
  // This lives across the addComment call, so Noted() afterwards reports on that call's answer.
  core::AnswersWithoutRecord recordless;
  auto comment = kind.addComment(r.ctx, r.app, o.Number, o.Body);
  if (!comment) return comment.err();
  // Uses ref, not Title, for example "✓ Comment added to PR #12".
  const std::string line = core::Sprintf("✓ Comment added to %s #%d", kind.ref, o.Number);
  // An answer without a record leaves the line alone to show.
  if (recordless.Noted()) {
    r.keep(line);
  } else {
    r.keep(*comment);
  }
  // The line is printed in both branches; only what is kept differs.
  r.out(line + "\n");
  return {};
}

}  // namespace kov::commands
