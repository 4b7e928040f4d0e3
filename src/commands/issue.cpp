/*
 * Runs the issue commands: list and view go through Connected::print, create reports through
 * created, and labels and assign pass the full list of names and then describe the result.
 */
#include "commands/issue.hpp"

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "executor/issue.hpp"
#include "app/app.hpp"

namespace kov::commands {

core::Error RunIssueList(Connected& r, const IssueListOptions& o) {
  return r.print(executor::ExecuteIssueList(r.ctx, r.app, models::IssueState(o.State), o.Limit),
                 &output::Printer::PrintIssueList);
}

core::Error RunIssueView(Connected& r, const NumberOptions& o) {
  return r.print(executor::ExecuteIssueView(r.ctx, r.app, o.Number), &output::Printer::PrintIssue);
}

core::Error RunIssueCreate(Connected& r, const models::IssueCreateOptions& o, bool prompted) {
  // recordless has to exist before the executor runs so it can note an answer that held no record.
  // created then keeps the line and hint in place of the issue kept just below.
  core::AnswersWithoutRecord recordless;
  auto issue = executor::ExecuteIssueCreate(r.ctx, r.app, o);
  if (!issue) return issue.err();
  r.keep(*issue);
  const std::string name = CreatedItemName(*issue);
  // After prompted questions, a blank line comes before the result line.
  r.created("Issue", name, "issue list", prompted ? "\n" : "", recordless.Noted());
  // An answer that named no new item told nothing more about it either.
  if (!prompted && r.verbose() && !name.empty()) r.out(core::Sprintf("  Number: #%d\n  Title: %s\n", issue->Number, issue->Title));
  return {};
}

core::Error RunIssueLabels(Connected& r, const IssueNamesOptions& o) {
  if (auto err = executor::ExecuteIssueSetLabels(r.ctx, r.app, o.Number, o.Names)) return err;
  // An empty list is reported as cleared; {"bug", "ui"} gives "bug, ui".
  r.out(o.Names.empty() ? core::Sprintf("✓ Labels cleared on issue #%d\n", o.Number)
                        : core::Sprintf("✓ Labels set on issue #%d: %s\n", o.Number, core::Join(o.Names, ", ")));
  return {};
}

core::Error RunIssueAssign(Connected& r, const IssueNamesOptions& o) {
  if (auto err = executor::ExecuteIssueSetAssignees(r.ctx, r.app, o.Number, o.Names)) return err;
  // As with labels, an empty list reads as cleared instead of listing nothing.
  r.out(o.Names.empty() ? core::Sprintf("✓ Assignees cleared on issue #%d\n", o.Number)
                        : core::Sprintf("✓ Issue #%d assigned to: %s\n", o.Number, core::Join(o.Names, ", ")));
  return {};
}

}  // namespace kov::commands
