/*
 * Turns the prompt library's outcomes into this program's confirmation errors and builds the
 * wording of each destructive-action question. Every question passes through Ask: Confirm calls it
 * with a default of no, ConfirmDestructive first writes a warning line to Out and then calls
 * Confirm, and the specific Confirm helpers only compose the message text.
 */
#include "interactive/interactive.hpp"

#include <unistd.h>

#include "core/gofmt.hpp"

namespace kov::interactive {

const core::Error& ErrCancelledByUser() {
  // Built once; every call returns the same error object.
  static const core::Error e = core::NewError("operation cancelled by user");
  return e;
}

core::Error ErrConfirmationNeedsTerminal(const std::string& skipWith) {
  return core::Errorf("cannot ask for confirmation: standard input is not a terminal (use %s to proceed without asking)",
                      skipWith);
}

Interactive New() {
  // IO stays unset, so the prompts use standard input and output.
  Interactive i;
  i.Out = core::Stdout();
  return i;
}

core::Error Interactive::Ask(const prompt::Prompt& p, prompt::Answer& answer) {
  prompt::AskOptions opts;
  // Only the IO override is passed on; the other ask options keep their defaults.
  opts.IO = IO;
  auto err = prompt::AskOne(p, answer, opts);
  if (!err) return {};
  // The prompt facility reports an interrupt as an error whose text is "interrupt", so the match
  // is on that text.
  if (err.what() == "interrupt") return ErrCancelledByUser();
  // Nothing to read the answer from: say how to go on without one.
  if (core::Is(err, core::ErrEOF()) && ::isatty(IO ? IO->In : 0) != 1) return ErrConfirmationNeedsTerminal(SkipWith);
  // Any other failure, including the end of input while a terminal is attached, comes back
  // unchanged.
  return err;
}

core::Result<bool> Interactive::Confirm(const std::string& message) {
  prompt::Answer answer;
  // Starts at no, the same as the prompt's own default.
  answer.Yes = false;
  // A failure returns the error rather than false, so callers can tell a refusal from a question
  // that could not be asked.
  if (auto err = Ask(prompt::Confirm{message, false}, answer)) return err;
  return answer.Yes;
}

core::Result<bool> Interactive::ConfirmDestructive(const std::string& message) {
  // Falls back to standard output when Out is empty, for example in an object not made by New.
  auto out = Out ? Out : core::Stdout();
  (void)out->Write(core::Sprintf("⚠️  %s\n", message));
  return Confirm("Are you sure you want to proceed?");
}

core::Result<bool> Interactive::ConfirmPRClose(std::int64_t number, const std::string& comment) {
  std::string msg = core::Sprintf("Close PR #%d", number);
  // An empty comment adds nothing: 12 and "" give "Close PR #12".
  if (!comment.empty()) msg += core::Sprintf(" with comment: %s", comment);
  return ConfirmDestructive(msg);
}

core::Result<bool> Interactive::ConfirmPRMerge(std::int64_t number, const std::string& method, bool deleteBranch) {
  std::string msg = core::Sprintf("Merge PR #%d using %s method", number, method);
  // For example, 7, "squash" and true give "Merge PR #7 using squash method (branch will be
  // deleted)".
  msg += deleteBranch ? " (branch will be deleted)" : " (branch will be preserved)";
  return ConfirmDestructive(msg);
}

core::Result<bool> Interactive::ConfirmIssueClose(std::int64_t number, const std::string& comment) {
  std::string msg = core::Sprintf("Close issue #%d", number);
  if (!comment.empty()) msg += core::Sprintf(" with comment: %s", comment);
  return ConfirmDestructive(msg);
}

core::Result<bool> Interactive::ConfirmReleaseDelete(const std::string& tag) {
  return ConfirmDestructive(core::Sprintf("Delete release %s (this cannot be undone)", tag));
}

core::Result<bool> Interactive::ConfirmCICancel(std::int64_t pipelineID) {
  return ConfirmDestructive(core::Sprintf("Cancel pipeline %d", pipelineID));
}

core::Result<bool> Interactive::ConfirmLogout(const std::string& host, bool all) {
  // When all is set, host is not used.
  return ConfirmDestructive(all ? std::string("Logout from all platforms") : core::Sprintf("Logout from %s", host));
}

core::Result<bool> Interactive::ConfirmAuthSwitch(const std::string& host, const std::string& target,
                                                  const std::string& current) {
  // Unlike the other helpers, this one asks without the warning line; with no current account, the
  // question names only the target.
  if (!current.empty()) {
    return Confirm(core::Sprintf("Switch active account on %s from %s to %s", host, current, target));
  }
  return Confirm(core::Sprintf("Set active account on %s to %s", host, target));
}

}  // namespace kov::interactive
