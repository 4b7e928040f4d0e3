/*
 * Renders records for a terminal. Every operation first copies its input with TableText applied to
 * each text, then builds the whole output in one string and passes it to write in a single call. A
 * single record becomes a labelled detail block. A list becomes a TextTable grid, or a fixed
 * one-line message when it is empty. States and pipeline statuses get symbol labels, and times
 * appear either as absolute dates or as ages measured against the clock in now_. Notices go
 * through statusLine, which can wrap them in an ANSI colour.
 */
#include "output/table_printer.hpp"

#include "core/gofmt.hpp"
#include "core/terminal_text.hpp"
#include "core/utf8.hpp"
#include "output/safe_text.hpp"
#include "output/text_table.hpp"

namespace kov::output {

namespace {

using Style = TextTable::Style;

const char* boolText(bool b) { return b ? "true" : "false"; }

std::string num(std::int64_t n) { return std::to_string(n); }

// The first n characters of s (whole characters, never a part of one).
std::string firstChars(std::string_view s, std::size_t n) {
  // pos advances by the byte length of each decoded character and stops after n characters or at
  // the end of s. With n=7 and a 40-byte hex SHA, this keeps the first 7 bytes; a shorter s is
  // returned whole.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); i++) pos += core::DecodeRune(s, pos).size;
  return std::string(s.substr(0, pos));
}

// Drawn above each comment and once more after the last one in PrintComments.
constexpr std::string_view kRule = "────────────────────────────────────────";

}  // namespace

// Only the three exact lower-case states get a symbol. Any other text, an empty one included, is
// returned unchanged; for example, draft stays draft.
std::string StateSymbol(std::string_view state) {
  if (state == "open") return "● Open";
  if (state == "closed") return "● Closed";
  if (state == "merged") return "● Merged";
  return std::string(state);
}

// Same rule as StateSymbol: only exact lower-case matches get a label, and skipped and canceled
// share one symbol.
std::string StatusSymbol(std::string_view status) {
  if (status == "success") return "✓ Success";
  if (status == "failure") return "✗ Failure";
  if (status == "running") return "◉ Running";
  if (status == "pending") return "○ Pending";
  if (status == "skipped") return "⊘ Skipped";
  if (status == "canceled") return "⊘ Canceled";
  return std::string(status);
}

std::string DateTimeText(const core::Time& t) { return t.Format("%Y-%m-%d %H:%M:%S"); }

std::string DateText(const core::Time& t) { return t.Format("%Y-%m-%d"); }

std::string RelativeTime(const core::Time& t, const core::Time& now) {
  // Whole seconds of the difference, rounded down; computed from the Unix
  // seconds so that distant timestamps (the zero time) cannot overflow.
  std::int64_t secs = now.Unix() - t.Unix();
  // When now's fraction of a second is below t's, the real gap is one second less. For t=10.9s and
  // now=70.1s, secs goes from 60 to 59, giving Just now.
  if (now.Nanosecond() < t.Nanosecond()) secs--;
  // A negative difference, meaning t lies after now, also reads Just now.
  if (secs < 60) return "Just now";
  // 150 s gives 150/60 = 2, which prints as 2m ago; 5400 s falls through to hours = 1, which
  // prints as 1h ago.
  if (secs < 3600) return core::Sprintf("%dm ago", secs / 60);
  std::int64_t hours = secs / 3600;
  if (hours < 24) return core::Sprintf("%dh ago", hours);
  // From 24 up to 167 hours the age prints in days, so 72 hours gives 3d ago. From 168 hours (7
  // days) on, DateText shows the date instead.
  if (hours / 24 < 7) return core::Sprintf("%dd ago", hours / 24);
  return DateText(t);
}

// now_ starts as the real clock. relative() calls it again for each cell, so the rows of one list
// can be measured against slightly different moments.
TablePrinter::TablePrinter(std::shared_ptr<core::Writer> w, bool color)
    : w_(std::move(w)), color_(color), now_(&core::Time::Now) {}

// Without a writer the output is dropped, and a failed Write is ignored, in line with Printer's
// rule that no operation reports a failure.
void TablePrinter::write(const std::string& text) {
  if (w_) (void)w_->Write(text);
}

// Falls back to core::Time::Now when now_ is null.
std::string TablePrinter::relative(const core::Time& t) const { return RelativeTime(t, now_ ? now_() : core::Time::Now()); }

void TablePrinter::statusLine(std::string_view sgr, const std::string& text) {
  // The text is made safe for the terminal before any colour codes are added, so the message
  // itself carries no escape sequences. The SGR prefix and the reset are added only when color_ is
  // set.
  const std::string line = core::SafeText(text);
  if (!color_) {
    write(line + "\n");
    return;
  }
  write(std::string(sgr) + line + "\x1b[0m\n");
}

// The symbol and prefix are joined to the message before statusLine runs, so they pass through the
// same cleaning.
void TablePrinter::PrintSuccess(const std::string& message) { statusLine("\x1b[32m", "✓ " + message); }

void TablePrinter::PrintError(const core::Error& err) { statusLine("\x1b[31m", "✗ Error: " + err.what()); }

void TablePrinter::PrintWarning(const std::string& message) { statusLine("\x1b[33m", "⚠ Warning: " + message); }

// Detail blocks.

void TablePrinter::PrintPR(const models::PullRequest& prIn) {
  // Each detail block works on a copy whose texts went through TableText with their field names,
  // so a Title becomes one line while a Description keeps its line breaks.
  const auto pr = WithEachText(prIn, &TableText);
  std::string out = core::Sprintf("Pull Request #%d\n", pr.Number);
  out += core::Sprintf("  Title:   %s\n", pr.Title);
  // The symbol is chosen from the cleaned state text.
  out += core::Sprintf("  State:   %s\n", StateSymbol(pr.State.str()));
  out += core::Sprintf("  Author:  %s\n", pr.Author.Login);
  out += core::Sprintf("  Branch:  %s → %s\n", pr.SourceBranch, pr.TargetBranch);
  out += core::Sprintf("  URL:     %s\n", pr.URL);
  out += core::Sprintf("  Created: %s\n", DateTimeText(pr.CreatedAt));
  write(out);
}

void TablePrinter::PrintIssue(const models::Issue& issueIn) {
  const auto issue = WithEachText(issueIn, &TableText);
  std::string out = core::Sprintf("Issue #%d\n", issue.Number);
  out += core::Sprintf("  Title:   %s\n", issue.Title);
  out += core::Sprintf("  State:   %s\n", StateSymbol(issue.State.str()));
  out += core::Sprintf("  Author:  %s\n", issue.Author.Login);
  out += core::Sprintf("  URL:     %s\n", issue.URL);
  out += core::Sprintf("  Created: %s\n", DateTimeText(issue.CreatedAt));
  write(out);
}

void TablePrinter::PrintRepo(const models::Repository& repoIn) {
  const auto repo = WithEachText(repoIn, &TableText);
  std::string out = repo.FullName + "\n";
  out += core::Sprintf("  Description: %s\n", repo.Description);
  out += core::Sprintf("  Language:    %s\n", repo.Language);
  out += core::Sprintf("  Stars:       %d\n", repo.Stars);
  out += core::Sprintf("  Forks:       %d\n", repo.Forks);
  out += core::Sprintf("  Issues:      %d\n", repo.OpenIssues);
  out += core::Sprintf("  URL:         %s\n", repo.URL);
  write(out);
}

void TablePrinter::PrintRepoMirror(const models::RepoMirror& mIn) {
  const auto m = WithEachText(mIn, &TableText);
  // The heading is the remote's name, or its address when the name is empty.
  std::string out = (m.RemoteName.empty() ? m.RemoteAddress : m.RemoteName) + "\n";
  out += core::Sprintf("  Pushed repository: %s\n", m.RemoteAddress);
  out += core::Sprintf("  Direction:         %s\n", m.Direction);
  out += core::Sprintf("  Sync on commit:    %t\n", m.SyncOnCommit);
  out += core::Sprintf("  Mirror interval:   %s\n", m.Interval);
  out += core::Sprintf("  Last update:       %s\n", m.LastUpdate.empty() ? std::string("Never") : m.LastUpdate);
  // This line appears only when LastError is non-empty. LastError is a multi-line field, so its
  // line breaks survive TableText.
  if (!m.LastError.empty()) out += core::Sprintf("  Last error:        %s\n", m.LastError);
  write(out);
}

void TablePrinter::PrintPipeline(const models::Pipeline& pIn) {
  const auto p = WithEachText(pIn, &TableText);
  std::string out = core::Sprintf("Pipeline #%d\n", p.ID);
  out += core::Sprintf("  Status:  %s\n", StatusSymbol(p.Status.str()));
  out += core::Sprintf("  Ref:     %s\n", p.Ref);
  out += core::Sprintf("  SHA:     %s\n", p.SHA);
  out += core::Sprintf("  URL:     %s\n", p.URL);
  // The Started line appears only when StartedAt holds a value.
  if (p.StartedAt) out += core::Sprintf("  Started: %s\n", DateTimeText(*p.StartedAt));
  write(out);
}

void TablePrinter::PrintStatus(const models::StatusInfo& stIn) {
  const auto st = WithEachText(stIn, &TableText);
  std::string out = core::Sprintf("Repository Status:\n\n  Owner:    %s\n  Repo:     %s\n", st.Owner, st.Repo);
  // The Remote and Platform lines are left out when empty, and the block ends with one extra blank
  // line.
  if (!st.Remote.empty()) out += core::Sprintf("  Remote:   %s\n", st.Remote);
  if (!st.Platform.empty()) out += core::Sprintf("  Platform: %s\n", st.Platform);
  write(out + "\n");
}

void TablePrinter::PrintRelease(const models::Release& rIn) {
  const auto r = WithEachText(rIn, &TableText);
  std::string out = core::Sprintf("Release %s\n", r.TagName);
  out += core::Sprintf("  Name:   %s\n", r.Name);
  out += core::Sprintf("  Author: %s\n", r.Author.Login);
  out += core::Sprintf("  Draft:  %t\n", r.IsDraft);
  out += core::Sprintf("  Pre:    %t\n", r.IsPrerelease);
  out += core::Sprintf("  URL:    %s\n", r.URL);
  // The asset count is shown only when there is at least one asset.
  if (!r.Assets.empty()) out += core::Sprintf("  Assets: %d\n", r.Assets.size());
  write(out);
}

void TablePrinter::PrintLabel(const models::Label& lIn) {
  const auto l = WithEachText(lIn, &TableText);
  std::string out = core::Sprintf("Label: %s\n", l.Name);
  out += core::Sprintf("  Color:       %s\n", l.Color);
  out += core::Sprintf("  Description: %s\n", l.Description);
  write(out);
}

void TablePrinter::PrintOrg(const models::Organization& oIn) {
  const auto o = WithEachText(oIn, &TableText);
  std::string out = o.Name + "\n";
  out += core::Sprintf("  Display Name: %s\n", o.DisplayName);
  out += core::Sprintf("  Description:  %s\n", o.Description);
  out += core::Sprintf("  URL:          %s\n", o.URL);
  write(out);
}

void TablePrinter::PrintSSHKey(const models::SSHKey& kIn) {
  const auto k = WithEachText(kIn, &TableText);
  std::string out = core::Sprintf("SSH Key: %s\n", k.Title);
  out += core::Sprintf("  ID:    %d\n", k.ID);
  out += core::Sprintf("  Key:   %s\n", k.Key);
  write(out);
}

void TablePrinter::PrintGist(const models::Gist& gIn) {
  const auto g = WithEachText(gIn, &TableText);
  std::string out = core::Sprintf("Gist %s\n", g.ID);
  out += core::Sprintf("  Description: %s\n", g.Description);
  out += core::Sprintf("  URL:         %s\n", g.URL);
  out += core::Sprintf("  Public:      %t\n", g.IsPublic);
  out += core::Sprintf("  Files:       %d\n", g.Files.size());
  write(out);
}

// Lists.

void TablePrinter::PrintPRList(const List<models::PullRequest>& prsIn) {
  const auto prs = WithEachText(prsIn, &TableText);
  // An empty list prints a single message instead of an empty table. Every list operation does the
  // same with its own wording.
  if (prs.empty()) return write("No pull requests found\n");
  TextTable t({"#", "Title", "Author", "Branch", "Status", "Updated"}, Style::Left);
  for (const auto& pr : prs) {
    // Titles are cut to 40 by Shorten, and Updated is an age from RelativeTime.
    t.Append({num(pr.Number), Shorten(pr.Title, 40), pr.Author.Login, pr.SourceBranch, StateSymbol(pr.State.str()),
              relative(pr.UpdatedAt)});
  }
  write(t.Render() + core::Sprintf("\nShowing %d of %d pull requests\n", prs.size(), prs.size()));
}

void TablePrinter::PrintIssueList(const List<models::Issue>& issuesIn) {
  const auto issues = WithEachText(issuesIn, &TableText);
  if (issues.empty()) return write("No issues found\n");
  TextTable t({"#", "Title", "Author", "State", "Updated"}, Style::Left);
  for (const auto& i : issues) {
    t.Append({num(i.Number), Shorten(i.Title, 40), i.Author.Login, StateSymbol(i.State.str()), relative(i.UpdatedAt)});
  }
  write(t.Render() + core::Sprintf("\nShowing %d of %d issues\n", issues.size(), issues.size()));
}

void TablePrinter::PrintRepoList(const List<models::Repository>& reposIn) {
  const auto repos = WithEachText(reposIn, &TableText);
  if (repos.empty()) return write("No repositories found\n");
  TextTable t({"Name", "Stars", "Forks", "Language", "Updated"}, Style::Left);
  for (const auto& r : repos) {
    t.Append({r.FullName, num(r.Stars), num(r.Forks), r.Language, relative(r.UpdatedAt)});
  }
  write(t.Render() + core::Sprintf("\nShowing %d of %d repositories\n", repos.size(), repos.size()));
}

void TablePrinter::PrintRepoMirrorList(const List<models::RepoMirror>& mirrorsIn) {
  const auto mirrors = WithEachText(mirrorsIn, &TableText);
  if (mirrors.empty()) return write("No push mirrors configured\n");
  TextTable t({"Remote", "Pushed repository", "Direction", "Sync", "Interval", "Last update"}, Style::Left);
  for (const auto& m : mirrors) {
    // Missing values get fillers in the table: - for no remote name, push for an empty direction
    // and Never for no update.
    t.Append({m.RemoteName.empty() ? "-" : m.RemoteName, Shorten(m.RemoteAddress, 48),
              m.Direction.empty() ? "push" : m.Direction, boolText(m.SyncOnCommit), m.Interval,
              m.LastUpdate.empty() ? "Never" : m.LastUpdate});
  }
  write(t.Render() + core::Sprintf("\nShowing %d of %d push mirrors\n", mirrors.size(), mirrors.size()));
}

void TablePrinter::PrintPipelineList(const List<models::Pipeline>& pipelinesIn) {
  const auto pipelines = WithEachText(pipelinesIn, &TableText);
  if (pipelines.empty()) return write("No pipelines found\n");
  TextTable t({"ID", "Ref", "SHA", "Status", "Created"}, Style::Left);
  for (const auto& p : pipelines) {
    // The SHA column keeps the first 7 characters, and Created is an age.
    t.Append({num(p.ID), p.Ref, firstChars(p.SHA, 7), StatusSymbol(p.Status.str()), relative(p.CreatedAt)});
  }
  write(t.Render() + core::Sprintf("\nShowing %d of %d pipelines\n", pipelines.size(), pipelines.size()));
}

void TablePrinter::PrintReleaseList(const List<models::Release>& releasesIn) {
  const auto releases = WithEachText(releasesIn, &TableText);
  if (releases.empty()) return write("No releases found\n");
  TextTable t({"Tag", "Name", "Assets", "Published"}, Style::Left);
  for (const auto& r : releases) {
    // Release dates are absolute, not relative, and a missing PublishedAt shows N/A.
    t.Append({r.TagName, r.Name, num(std::int64_t(r.Assets.size())),
              r.PublishedAt ? DateTimeText(*r.PublishedAt) : "N/A"});
  }
  write(t.Render() + core::Sprintf("\nShowing %d of %d releases\n", releases.size(), releases.size()));
}

void TablePrinter::PrintLabelList(const List<models::Label>& labelsIn) {
  const auto labels = WithEachText(labelsIn, &TableText);
  if (labels.empty()) return write("No labels found\n");
  // The label, organization, SSH key and gist lists use centered tables and, unlike the other
  // lists, print no count line.
  TextTable t({"Name", "Color", "Description"}, Style::Centered);
  for (const auto& l : labels) t.Append({l.Name, l.Color, Shorten(l.Description, 50)});
  write(t.Render());
}

void TablePrinter::PrintOrgList(const List<models::Organization>& orgsIn) {
  const auto orgs = WithEachText(orgsIn, &TableText);
  if (orgs.empty()) return write("No organizations found\n");
  TextTable t({"Name", "Display Name", "Description"}, Style::Centered);
  for (const auto& o : orgs) t.Append({o.Name, o.DisplayName, Shorten(o.Description, 50)});
  write(t.Render());
}

void TablePrinter::PrintSSHKeyList(const List<models::SSHKey>& keysIn) {
  const auto keys = WithEachText(keysIn, &TableText);
  if (keys.empty()) return write("No SSH keys found\n");
  TextTable t({"ID", "Title", "Key"}, Style::Centered);
  for (const auto& k : keys) t.Append({num(k.ID), k.Title, Shorten(k.Key, 30)});
  write(t.Render());
}

void TablePrinter::PrintGistList(const List<models::Gist>& gistsIn) {
  const auto gists = WithEachText(gistsIn, &TableText);
  if (gists.empty()) return write("No gists found\n");
  TextTable t({"ID", "Description", "Public", "Files", "Updated"}, Style::Centered);
  for (const auto& g : gists) {
    t.Append({g.ID, Shorten(g.Description, 40), boolText(g.IsPublic), num(std::int64_t(g.Files.size())),
              relative(g.UpdatedAt)});
  }
  write(t.Render());
}

void TablePrinter::PrintComments(const List<models::Comment>& commentsIn) {
  const auto comments = WithEachText(commentsIn, &TableText);
  // Each comment is preceded by a blank line and a rule and then shows its header lines, a blank
  // line and its body.
  if (comments.empty()) return write("No comments\n");
  std::string out;
  std::int64_t n = 0;
  for (const auto& c : comments) {
    out += "\n";
    out += kRule;
    out += "\n";
    // Comments are numbered from 1 in list order by counting with n, not by any ID the comment
    // carries.
    out += core::Sprintf("Comment #%d\n", ++n);
    out += core::Sprintf(" Author: %s\n", c.Author.Login);
    out += core::Sprintf(" Created: %s\n", DateTimeText(c.CreatedAt));
    // Body is a multi-line field, so its line feeds are kept here.
    out += core::Sprintf("\n%s\n", c.Body);
  }
  // After the last comment one more rule closes the block, followed by the total count.
  out += kRule;
  out += "\n";
  out += core::Sprintf("\nTotal: %d comment(s)\n", comments.size());
  write(out);
}

}  // namespace kov::output
