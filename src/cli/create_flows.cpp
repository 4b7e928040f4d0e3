// The creation calls of `pr create`, `issue create` and `release create`,
// and the flows that ask for the fields when no describing flag is given.
#include "cli/cli.hpp"
#include "cli/create.hpp"
#include "cli/kit.hpp"
#include "cli/runner.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "executor/pr.hpp"
#include "executor/repo.hpp"
#include "paramprompt/paramprompt.hpp"
#include "tools/tools.hpp"

namespace kov::cli {

namespace {

// Wraps the prompt's own error with %w under the "prompt cancelled:" prefix that every flow in
// this file reports.
core::Error promptCancelled(const core::Error& err) { return core::Errorf("prompt cancelled: %w", err); }

// A required answer gets the Required validator; otherwise the options are empty, which leaves IO
// unset so Asker::ask supplies the session's streams.
core::Result<std::string> askText(const Asker& ask, const std::string& message, const std::string& def,
                                  bool required) {
  prompt::Answer answer;
  prompt::Input p;
  p.Message = message;
  p.Default = def;
  if (auto err = ask.ask(p, answer, required ? prompt::WithValidator(prompt::Required) : prompt::AskOptions{})) {
    return promptCancelled(err);
  }
  return answer.Text;
}

core::Result<std::string> askMultiline(const Asker& ask, const std::string& message) {
  prompt::Answer answer;
  prompt::Multiline p;
  p.Message = message;
  if (auto err = ask.ask(p, answer, {})) return promptCancelled(err);
  return answer.Text;
}

core::Result<bool> askYesNo(const Asker& ask, const std::string& message, bool def) {
  prompt::Answer answer;
  prompt::Confirm p;
  p.Message = message;
  p.Default = def;
  // The answer starts at the default as well as the prompt's Default.
  answer.Yes = def;
  if (auto err = ask.ask(p, answer, {})) return promptCancelled(err);
  return answer.Yes;
}

// {"bug", "ui"} gives "bug, ui" for the summary lines.
std::string joined(const std::vector<std::string>& names) { return core::Join(names, ", "); }

// Shows the summary of a creation and asks `question` (yes by default):
// true to create; a no prints "Cancelled.".
core::Result<bool> confirmSummary(Command& cmd, const Asker& ask, const std::string& summary,
                                  const std::string& question) {
  printOut(cmd, summary);
  auto go = askYesNo(ask, question, true);
  if (!go) return go.err();
  // A "no" prints "Cancelled." here; callers then return success without creating anything.
  if (!*go) printOut(cmd, "Cancelled.\n");
  return *go;
}

// Runs one creation through the runner as `command` (connect, then
// create) and gives back the record it made.
template <class T, class Opts, class Create>
core::Result<T> runCreation(const Factory& f, const char* command, const Opts& opts, const Create& create) {
  // created is set only inside the callback, on its success path; a null error from the runner is
  // taken to mean that path was reached, which is what makes *created readable.
  std::optional<T> created;
  auto err = runAppCommandWithAuthRecovery(f, command, [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(f, a)) return err;
    auto made = create(ctx, a, opts);
    if (!made) return made.err();
    created = std::move(*made);
    return {};
  });
  if (err) return err;
  return std::move(*created);
}

}  // namespace

// Delegates to paramprompt::SplitAndTrim, so every prompted list follows one rule: " bug, ,ui "
// gives {"bug", "ui"}.
std::vector<std::string> splitCommaList(const std::string& answer) { return paramprompt::SplitAndTrim(answer); }

core::Result<std::string> gitCurrentBranch() {
  // The safe-directory arguments go first, ahead of the symbolic-ref subcommand.
  std::vector<std::string> args = tools::SafeDirectoryArgs();
  // --quiet: a HEAD that names no branch exits 1 without a message.
  args.insert(args.end(), {"symbolic-ref", "--quiet", "--short", "HEAD"});
  auto out = tools::RunGit(core::Context::Background(), args);
  if (out.ok()) {
    std::string branch(core::TrimSpace(out.Stdout));
    if (!branch.empty()) return branch;
  }
  // Exit 1 comes from --quiet on a HEAD with no branch. A successful run with empty output falls
  // through to the generic error below, because its exit code is 0.
  if (out.ExitCode == 1) return core::NewError("HEAD is detached: name the source branch with --head");
  std::string reason(core::TrimSpace(out.Stderr));
  // The reason is git's standard error if there is any, then the run's own error, then a fixed
  // text.
  if (reason.empty()) reason = out.Err ? out.Err.what() : "git gave no branch";
  return core::Errorf("cannot tell the current branch (name the source branch with --head): %s", reason);
}

core::Result<models::PullRequest> createPR(const Factory& f, const models::PRCreateOptions& opts) {
  // The executor function is the creation callable; "pr create" is the name the runner gets.
  return runCreation<models::PullRequest>(f, "pr create", opts, &executor::ExecutePRCreate);
}

core::Result<models::Release> createRelease(const Factory& f, const models::ReleaseCreateOptions& opts) {
  return runCreation<models::Release>(f, "release create", opts, &executor::ExecuteReleaseCreate);
}

core::Error createIssue(const Factory& f, Command& cmd, const models::IssueCreateOptions& opts, bool prompted) {
  // Unlike createPR, nothing is returned: RunIssueCreate prints the created line itself through
  // Connected, using the command's session.
  auto work = [&](const core::Context& ctx, app::App& a) -> core::Error {
    if (auto err = EnsureConnected(f, a)) return err;
    Connected r(ctx, a);
    return commands::RunIssueCreate(r, opts, prompted);
  };
  return runAppCommandWithAuthRecovery(f, newCommandSession(&cmd), "issue create", work);
}

// Nothing is connected until the summary is confirmed. The target defaults to "main", the source
// must be typed, and labels and reviewers are free multiline answers split on commas.
core::Error performPRCreateInteractive(const Factory& f, Command& cmd) {
  Asker ask(f, newCommandSession(&cmd));
  printOut(cmd, "Creating a new pull request\n\n");
  models::PRCreateOptions opts;
  auto title = askText(ask, "PR title:", "", true);
  if (!title) return title.err();
  opts.Title = *title;
  auto body = askMultiline(ask, "PR description (optional):");
  if (!body) return body.err();
  opts.Body = *body;
  auto target = askText(ask, "Target branch (base):", "main", false);
  if (!target) return target.err();
  opts.TargetBranch = *target;
  auto source = askText(ask, "Source branch (head):", "", true);
  if (!source) return source.err();
  opts.SourceBranch = *source;
  auto draft = askYesNo(ask, "Create as draft?", false);
  if (!draft) return draft.err();
  opts.IsDraft = *draft;
  auto labels = askMultiline(ask, "Labels (comma-separated, optional):");
  if (!labels) return labels.err();
  auto labelList = splitCommaList(*labels);
  auto reviewers = askMultiline(ask, "Reviewers (comma-separated, optional):");
  if (!reviewers) return reviewers.err();
  auto reviewerList = splitCommaList(*reviewers);
  // Empty lists leave the options' own defaults untouched.
  if (!labelList.empty()) opts.Labels = labelList;
  if (!reviewerList.empty()) opts.Reviewers = reviewerList;

  std::string summary = "\nPR Details:\n";
  summary += core::Sprintf("  Title: %s\n", opts.Title);
  // With source "feature" and target "main" this line reads "Branch: feature → main".
  summary += core::Sprintf("  Branch: %s → %s\n", opts.SourceBranch, opts.TargetBranch);
  if (opts.IsDraft) summary += "  Draft: yes\n";
  if (!labelList.empty()) summary += core::Sprintf("  Labels: %s\n", joined(labelList));
  if (!reviewerList.empty()) summary += core::Sprintf("  Reviewers: %s\n", joined(reviewerList));
  auto go = confirmSummary(cmd, ask, summary, "Create this pull request?");
  if (!go) return go.err();
  if (!*go) return {};
  auto pr = createPR(f, opts);
  if (!pr) return pr.err();
  // An empty name still prints the created line, then a hint to look for the new pull request with
  // `pr list`.
  std::string name = commands::CreatedItemName(*pr);
  printOut(cmd, "\n" + commands::CreatedLine("Pull request", name));
  if (name.empty()) printNotice(cmd, commands::FindNewItemHint("pr list", "pull request"));
  return {};
}

// Labels are asked only when no --labels were given. Assignees are never asked and are taken only
// from --assignees.
core::Error performIssueCreateInteractive(const Factory& f, Command& cmd, const IssueFlowGiven& given) {
  Asker ask(f, newCommandSession(&cmd));
  printOut(cmd, "Creating a new issue\n\n");
  models::IssueCreateOptions opts;
  auto title = askText(ask, "Issue title:", "", true);
  if (!title) return title.err();
  opts.Title = *title;
  auto body = askMultiline(ask, "Issue description (optional):");
  if (!body) return body.err();
  opts.Body = *body;
  // Labels given as a flag are not asked again.
  std::vector<std::string> labels = given.labels;
  if (labels.empty()) {
    auto answer = askMultiline(ask, "Labels (comma-separated, optional):");
    if (!answer) return answer.err();
    labels = splitCommaList(*answer);
  }
  if (!labels.empty()) opts.Labels = labels;
  if (!given.assignees.empty()) opts.Assignees = given.assignees;

  std::string summary = "\nIssue Details:\n";
  summary += core::Sprintf("  Title: %s\n", opts.Title);
  if (!labels.empty()) summary += core::Sprintf("  Labels: %s\n", joined(labels));
  if (!given.assignees.empty()) summary += core::Sprintf("  Assignees: %s\n", joined(given.assignees));
  auto go = confirmSummary(cmd, ask, summary, "Create this issue?");
  if (!go) return go.err();
  if (!*go) return {};
  // prompted is true, so the created line follows an empty line.
  return createIssue(f, cmd, opts, true);
}

core::Error performReleaseCreateInteractive(const Factory& f, Command& cmd, const std::string& tag,
                                            const ReleaseFlowGiven& given) {
  Asker ask(f, newCommandSession(&cmd));
  // The tag comes from the command line; the target is taken only from the flag and is never
  // asked.
  printOut(cmd, core::Sprintf("Creating release %s\n\n", tag));
  models::ReleaseCreateOptions opts;
  opts.TagName = tag;
  opts.Target = given.target;
  // The title defaults to the tag, so pressing enter names the release after it.
  auto title = askText(ask, "Release title:", tag, true);
  if (!title) return title.err();
  opts.Name = *title;
  auto notes = askMultiline(ask, "Release notes (optional):");
  if (!notes) return notes.err();
  opts.Body = *notes;
  // --prerelease and --draft answer their questions.
  if (given.prerelease) {
    opts.IsPrerelease = *given.prerelease;
  } else {
    auto pre = askYesNo(ask, "Is this a prerelease?", false);
    if (!pre) return pre.err();
    opts.IsPrerelease = *pre;
  }
  if (given.draft) {
    opts.IsDraft = *given.draft;
  } else {
    auto draft = askYesNo(ask, "Create as draft?", false);
    if (!draft) return draft.err();
    opts.IsDraft = *draft;
  }

  std::string summary = "\nRelease Details:\n";
  summary += core::Sprintf("  Tag: %s\n", opts.TagName);
  summary += core::Sprintf("  Title: %s\n", opts.Name);
  if (!opts.Target.empty()) summary += core::Sprintf("  Target: %s\n", opts.Target);
  if (opts.IsPrerelease) summary += "  Prerelease: yes\n";
  if (opts.IsDraft) summary += "  Draft: yes\n";
  auto go = confirmSummary(cmd, ask, summary, "Create this release?");
  if (!go) return go.err();
  if (!*go) return {};
  auto release = createRelease(f, opts);
  if (!release) return release.err();
  // The release's URL serves as its name; an empty one adds a hint pointing to `release list`.
  printOut(cmd, "\n" + commands::CreatedLine("Release", release->URL));
  if (release->URL.empty()) printNotice(cmd, commands::FindNewItemHint("release list", "release"));
  return {};
}

}  // namespace kov::cli
